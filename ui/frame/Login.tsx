import { useState, type FormEvent } from 'react';
import logoUrl from '../style/logo.png';
import { errorText } from './api';
import { AGREEMENT_TEXT, LOGIN_FAILED_TEXT, login } from './auth';
import { LegalReader } from './legal/LegalReader';
import type { LegalDocKey } from './legal/documents';
import { LOGIN_PAINTED, usePaintedMark } from './paintMarks';
import type { Session } from './session';

interface LoginProps {
  onLogin: (session: Session) => void;
}

/** The sign-in screen with its agreement gate and the legal reader. */
export function Login({ onLogin }: LoginProps) {
  const [account, setAccount] = useState('');
  const [password, setPassword] = useState('');
  const [agreed, setAgreed] = useState(false);
  const [openDoc, setOpenDoc] = useState<LegalDocKey | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  usePaintedMark(LOGIN_PAINTED);

  const canSubmit = !busy && account.trim() !== '' && password !== '';

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!canSubmit) return;
    if (!agreed) {
      setError(AGREEMENT_TEXT);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const session = await login(account, password);
      onLogin(session);
    } catch (e) {
      setError(errorText(e, LOGIN_FAILED_TEXT));
    } finally {
      setBusy(false);
    }
  }

  return (
    <main className="login">
      <section className="login-copy">
        <img className="login-logo" src={logoUrl} alt="" width={64} height={64} />
        <h1 className="login-title">骆程</h1>
        <p className="login-line">电脑上接单、跟单、记业绩。和手机端同一套账号、同一套订单。</p>
      </section>
      <form className="login-panel" onSubmit={submit} noValidate>
        <h2>员工登录</h2>
        <p className="meta">使用骆程 CRM 的员工账号</p>
        <label className="field">
          账号
          <input
            autoFocus
            autoComplete="username"
            value={account}
            onChange={(e) => setAccount(e.target.value)}
          />
        </label>
        <label className="field">
          密码
          <input
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        {error && (
          <div className="banner bad" role="status">
            {error}
          </div>
        )}
        <div className="agree">
          <label>
            <input type="checkbox" checked={agreed} onChange={(e) => setAgreed(e.target.checked)} />
            我已阅读并同意
          </label>
          <button type="button" className="text-btn" onClick={() => setOpenDoc('terms')}>
            《用户协议》
          </button>
          和
          <button type="button" className="text-btn" onClick={() => setOpenDoc('privacy')}>
            《隐私政策》
          </button>
        </div>
        <button type="submit" className="btn primary block" disabled={!canSubmit}>
          {busy ? '正在登录…' : '登录'}
        </button>
      </form>
      {openDoc && <LegalReader doc={openDoc} onClose={() => setOpenDoc(null)} onOpen={setOpenDoc} />}
    </main>
  );
}
