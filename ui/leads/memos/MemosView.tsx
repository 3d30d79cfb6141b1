// The memo page ("备忘录"): the employee's own short notes, kept on the
// backend. Loads when opened and after each change; nothing is edited
// locally beyond the one draft in edit mode.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../frame/api';
import { StageHead } from '../../frame/components';
import { shortTime } from '../../frame/helpers';
import '../../style/memos.css';
import { addMemo, deleteMemo, fetchMemos, updateMemo } from './api';
import { newMemoText, type Memo, type MemoDraft } from './model';

export interface MemosViewProps {
  onBack: () => void;
}

/** The busy key of the "记下" button; memos are busy under their id. */
const ADD = 'add';

export function MemosView({ onBack }: MemosViewProps) {
  const [memos, setMemos] = useState<Memo[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [field, setField] = useState('');
  const [draft, setDraft] = useState<MemoDraft | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  // Read synchronously, so a second press before the redraw sends nothing.
  const running = useRef(new Set<string>());
  const alive = useRef(true);
  const loadSeq = useRef(0);
  const latestLoad = useRef<Promise<void>>(Promise.resolve());

  // Changes may reload at once: only the answer to the latest request lands.
  const load = useCallback(() => {
    const seq = ++loadSeq.current;
    const done = fetchMemos().then(
      (list) => {
        if (!alive.current || seq !== loadSeq.current) return;
        setMemos(list);
        setLoaded(true);
      },
      (e: unknown) => {
        if (alive.current && seq === loadSeq.current) setError(errorText(e, '备忘录加载失败'));
      },
    );
    latestLoad.current = done;
    return done;
  }, []);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);

  const markBusy = (key: string, on: boolean) => {
    if (on) running.current.add(key);
    else running.current.delete(key);
    if (alive.current) setBusy(new Set(running.current));
  };

  /**
   * Runs one change with its button busy until the reload after it has
   * answered, so that a memo cannot be saved or deleted twice.
   */
  const act = async (key: string, change: () => Promise<void>, fallback: string, onDone: () => void) => {
    if (running.current.has(key)) return;
    markBusy(key, true);
    setError('');
    try {
      await change();
    } catch (e) {
      if (alive.current) setError(errorText(e, fallback));
      markBusy(key, false);
      return;
    }
    if (alive.current) onDone();
    void load();
    for (let waited = latestLoad.current; ; waited = latestLoad.current) {
      await waited;
      if (waited === latestLoad.current) break;
    }
    markBusy(key, false);
  };

  const add = () => {
    const text = newMemoText(field);
    if (text === null) return;
    void act(
      ADD,
      () => addMemo(text),
      '保存失败',
      () => setField(''),
    );
  };

  const save = (edit: MemoDraft) =>
    void act(
      String(edit.id),
      () => updateMemo(edit.id, edit.text),
      '保存失败',
      () => setDraft((d) => (d?.id === edit.id ? null : d)),
    );

  const remove = (id: number) =>
    void act(
      String(id),
      () => deleteMemo(id),
      '删除失败',
      () => setDraft((d) => (d?.id === id ? null : d)),
    );

  const adding = busy.has(ADD);

  return (
    <div className="memos-page">
      <StageHead title="备忘录" onBack={onBack} />
      <div className="stage-body stack memos-body">
        {error && <div className="banner bad">{error}</div>}
        <textarea
          placeholder="写一条待办或跟进要点"
          value={field}
          // What is being saved stays as sent until the backend has it.
          readOnly={adding}
          onChange={(e) => setField(e.target.value)}
        />
        <div className="row">
          <button type="button" className="btn primary" disabled={adding} onClick={add}>
            记下
          </button>
        </div>
        {loaded && memos.length === 0 && <div className="empty">还没有备忘</div>}
        {memos.map((memo) => {
          const editing = draft?.id === memo.id ? draft : null;
          const memoBusy = busy.has(String(memo.id));
          return (
            <div key={memo.id} className="note memo-note stack">
              {editing ? (
                <textarea
                  aria-label="修改备忘"
                  value={editing.text}
                  readOnly={memoBusy}
                  onChange={(e) => setDraft({ id: memo.id, text: e.target.value })}
                />
              ) : (
                <div className="memo-text">{memo.text}</div>
              )}
              <div className="row">
                <span className="meta grow">{shortTime(memo.updatedAt)}</span>
                {editing ? (
                  <button type="button" className="btn small" disabled={memoBusy} onClick={() => save(editing)}>
                    保存
                  </button>
                ) : (
                  <button
                    type="button"
                    className="btn small"
                    disabled={memoBusy}
                    // One memo in edit mode at a time: another's unsaved draft is dropped.
                    onClick={() => setDraft({ id: memo.id, text: memo.text })}
                  >
                    修改
                  </button>
                )}
                <button type="button" className="btn small" disabled={memoBusy} onClick={() => remove(memo.id)}>
                  删除
                </button>
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
