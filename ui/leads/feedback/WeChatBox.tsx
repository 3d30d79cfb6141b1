// The shipper's WeChat id on a lead: shown once saved, else a small form
// behind "已加微信".

import { useState, type FormEvent } from 'react';
import { errorText } from '../../frame/api';
import { saveLeadWechat } from './api';
import { WECHAT_MAX } from './feedback';

export interface WeChatBoxProps {
  leadId: number;
  wechatId: string;
}

export function WeChatBox({ leadId, wechatId }: WeChatBoxProps) {
  const [saved, setSaved] = useState('');
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const shown = saved || wechatId;
  if (shown && !editing) {
    return (
      <div className="stack">
        <div className="hint-line ok">微信 {shown}</div>
        {saved && <div className="hint-line ok">已保存微信号</div>}
      </div>
    );
  }
  if (!editing) {
    return (
      <div className="row">
        <button type="button" className="btn small" onClick={() => setEditing(true)}>
          已加微信
        </button>
      </div>
    );
  }

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const id = text.trim().slice(0, WECHAT_MAX);
    if (!id) {
      setError('请填写微信号');
      return;
    }
    setSaving(true);
    setError('');
    try {
      const kept = await saveLeadWechat(leadId, id);
      setSaved(kept || id);
      setEditing(false);
      setText('');
    } catch (e) {
      setError(errorText(e, '提交失败'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="stack" onSubmit={(event) => void submit(event)}>
      <div className="row">
        <input
          className="grow"
          value={text}
          placeholder="对方微信号"
          maxLength={WECHAT_MAX}
          autoFocus
          onChange={(event) => setText(event.target.value.slice(0, WECHAT_MAX))}
        />
        <button type="submit" className="btn small primary" disabled={saving || text.trim() === ''}>
          {saving ? '提交中…' : '提交'}
        </button>
        <button
          type="button"
          className="btn small ghost"
          onClick={() => {
            setEditing(false);
            setError('');
          }}
        >
          取消
        </button>
      </div>
      {error && <div className="hint-line bad">{error}</div>}
    </form>
  );
}
