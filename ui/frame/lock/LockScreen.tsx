import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { ApiError, errorText, MANUAL_LOCK_EVENT } from '../api';
import { useDialogFocus } from '../components';
import { SHELL_READY, usePaintedMark } from '../paintMarks';
import type { Session } from '../session';
import { ACTIVITY_EVENTS, checkPin, fetchPinStatus, IDLE_MS, resetPin, setPin, verifyPin, WRONG_PIN_TEXT } from './pin';
import { PinInput } from './PinInput';

interface LockScreenProps {
  session: Session;
  onLogout: () => void;
  children: ReactNode;
}

interface PinStatus {
  /** The session (id and token) this answer belongs to. */
  key: string;
  needsSetup: boolean;
}

/**
 * Guards the signed-in window: asks for a PIN to be set when the account has
 * none, locks after five idle minutes or on "kr-manual-lock", and unlocks
 * with the PIN (or resets it with the login password). The shell stays built
 * underneath and keeps running.
 */
export function LockScreen({ session, onLogout, children }: LockScreenProps) {
  const sessionKey = `${session.id}\n${session.token}`;
  const [status, setStatus] = useState<PinStatus | null>(null);
  const [lockedFor, setLockedFor] = useState<string | null>(null);

  // Everything below belongs to the current session: an answer or a lock
  // kept for an earlier session reads as "not loaded" / "open".
  const loaded = status?.key === sessionKey;
  const needsSetup = loaded && status.needsSetup;
  const locked = lockedFor === sessionKey;
  const usable = loaded && !needsSetup && !locked;
  usePaintedMark(SHELL_READY, usable);

  useEffect(() => {
    let current = true;
    fetchPinStatus(session.token).then(
      (hasPin) => current && setStatus({ key: sessionKey, needsSetup: !hasPin }),
      () => current && setStatus({ key: sessionKey, needsSetup: true }),
    );
    return () => {
      current = false;
    };
  }, [sessionKey, session.token]);

  const lock = useCallback(() => setLockedFor(sessionKey), [sessionKey]);

  // The set call refused because a PIN already exists (the status call had
  // failed): ask again and offer the lock dialog, whose reset needs the login
  // password, instead of a setup dialog that can never succeed. Answers
  // whether the setup dialog was left.
  const pinExists = useCallback(async (): Promise<boolean> => {
    let hasPin = true;
    try {
      hasPin = await fetchPinStatus(session.token);
    } catch {
      // The refusal itself says a PIN exists.
    }
    if (!hasPin) return false;
    setStatus({ key: sessionKey, needsSetup: false });
    setLockedFor(sessionKey);
    return true;
  }, [sessionKey, session.token]);

  // Idle timer: only while the window is usable; any activity restarts it.
  useEffect(() => {
    if (!usable) return;
    let timer = window.setTimeout(lock, IDLE_MS);
    const restart = () => {
      window.clearTimeout(timer);
      timer = window.setTimeout(lock, IDLE_MS);
    };
    // Capture, so scrolling inside a pane counts as well as the page's own.
    const options = { passive: true, capture: true };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, restart, options);
    return () => {
      window.clearTimeout(timer);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, restart, options);
    };
  }, [usable, lock]);

  // Manual lock: only once the status is known and a PIN exists.
  useEffect(() => {
    if (!loaded || needsSetup) return;
    window.addEventListener(MANUAL_LOCK_EVENT, lock);
    return () => window.removeEventListener(MANUAL_LOCK_EVENT, lock);
  }, [loaded, needsSetup, lock]);

  const titleId = useId();
  let dialog: ReactNode = null;
  if (!loaded) {
    dialog = (
      <p className="muted" id={titleId}>
        加载中…
      </p>
    );
  } else if (needsSetup) {
    dialog = (
      <SetupDialog
        titleId={titleId}
        onDone={() => setStatus({ key: sessionKey, needsSetup: false })}
        onPinExists={pinExists}
      />
    );
  } else if (locked) {
    dialog = (
      <LockDialog titleId={titleId} session={session} onUnlock={() => setLockedFor(null)} onLogout={onLogout} />
    );
  }

  return (
    <>
      {/* While covered, the shell cannot take focus or clicks. */}
      <div className="lock-host" inert={dialog !== null}>
        {children}
      </div>
      {dialog && <LockLayer titleId={titleId}>{dialog}</LockLayer>}
    </>
  );
}

/**
 * The layer over the shell, named by the title of the dialog it shows. It
 * keeps the focus while it is up and gives it back to where it was in the
 * shell; no Escape and no backdrop press ever close it.
 */
function LockLayer({ titleId, children }: { titleId: string; children: ReactNode }) {
  const boxRef = useRef<HTMLDivElement>(null);
  useDialogFocus(boxRef);
  return (
    <div className="modal-back lock-back">
      <div
        ref={boxRef}
        className="modal lock-dialog stack"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}

interface SetupDialogProps {
  titleId: string;
  onDone: () => void;
  onPinExists: () => Promise<boolean>;
}

function SetupDialog({ titleId, onDone, onPinExists }: SetupDialogProps) {
  const [pin, setPinText] = useState('');
  const [repeat, setRepeat] = useState('');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (saving || pin.length < 4) return;
    setError('');
    const problem = checkPin(pin);
    if (problem) {
      setError(problem);
      return;
    }
    if (pin.trim() !== repeat.trim()) {
      setError('两次密码不一致');
      return;
    }
    setSaving(true);
    try {
      await setPin(pin);
      onDone();
    } catch (e) {
      if (e instanceof ApiError && e.status === 409 && (await onPinExists())) return;
      setError(errorText(e, '设置失败'));
    } finally {
      setSaving(false);
    }
  }

  return (
    <form className="stack" onSubmit={submit}>
      <h2 className="lock-title" id={titleId}>
        设置锁屏密码
      </h2>
      <p className="meta">跟账号走，换电脑也通用。5 分钟不操作会自动锁屏。</p>
      <PinInput autoFocus placeholder="锁屏密码（4–8 位数字）" value={pin} onChange={setPinText} />
      <PinInput placeholder="再输入一次" value={repeat} onChange={setRepeat} />
      {error && (
        <div className="banner bad" role="status">
          {error}
        </div>
      )}
      <button type="submit" className="btn primary block" disabled={saving || pin.length < 4}>
        {saving ? '保存中…' : '保存并进入'}
      </button>
    </form>
  );
}

interface LockDialogProps {
  titleId: string;
  session: Session;
  onUnlock: () => void;
  onLogout: () => void;
}

function LockDialog({ titleId, session, onUnlock, onLogout }: LockDialogProps) {
  const [mode, setMode] = useState<'unlock' | 'reset'>('unlock');
  const [pin, setPinText] = useState('');
  const [loginPassword, setLoginPassword] = useState('');
  const [newPin, setNewPin] = useState('');
  const [repeat, setRepeat] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  async function unlock(event: FormEvent) {
    event.preventDefault();
    if (busy || pin === '') return;
    setBusy(true);
    setError('');
    try {
      if (await verifyPin(pin)) {
        setPinText('');
        onUnlock();
      } else {
        setError(WRONG_PIN_TEXT);
      }
    } catch (e) {
      setError(errorText(e, '验证失败'));
    } finally {
      setBusy(false);
    }
  }

  async function reset(event: FormEvent) {
    event.preventDefault();
    if (busy || loginPassword === '' || newPin.length < 4) return;
    setBusy(true);
    setError('');
    try {
      const problem = checkPin(newPin);
      if (problem) {
        setError(problem);
      } else if (newPin.trim() !== repeat.trim()) {
        setError('两次新锁屏密码不一致');
      } else {
        await resetPin(loginPassword, newPin);
        setMode('unlock');
        setLoginPassword('');
        setNewPin('');
        setRepeat('');
        onUnlock();
      }
    } catch (e) {
      setError(errorText(e, '重置失败'));
    } finally {
      setBusy(false);
    }
  }

  if (mode === 'reset') {
    return (
      <form className="stack" onSubmit={reset}>
        <h2 className="lock-title" id={titleId}>
          重置锁屏密码
        </h2>
        <p className="meta">用登录密码验证后，设置新的锁屏密码。</p>
        <input
          type="password"
          autoFocus
          autoComplete="current-password"
          placeholder="登录密码"
          value={loginPassword}
          onChange={(e) => setLoginPassword(e.target.value)}
        />
        <PinInput placeholder="新锁屏密码（4–8 位数字）" value={newPin} onChange={setNewPin} />
        <PinInput placeholder="确认新锁屏密码" value={repeat} onChange={setRepeat} />
        {error && (
        <div className="banner bad" role="status">
          {error}
        </div>
      )}
        <div className="row">
          <button
            type="button"
            className="btn"
            disabled={busy}
            onClick={() => {
              setMode('unlock');
              setError('');
            }}
          >
            返回
          </button>
          <button
            type="submit"
            className="btn primary grow"
            disabled={busy || loginPassword === '' || newPin.length < 4}
          >
            保存
          </button>
        </div>
      </form>
    );
  }

  return (
    <form className="stack" onSubmit={unlock}>
      <h2 className="lock-title" id={titleId}>
        已锁屏
      </h2>
      <p className="meta">{`${session.displayName || session.username} · 输入锁屏密码继续`}</p>
      <PinInput autoFocus placeholder="锁屏密码" value={pin} onChange={setPinText} />
      {error && (
        <div className="banner bad" role="status">
          {error}
        </div>
      )}
      <button type="submit" className="btn primary block" disabled={busy || pin === ''}>
        {busy ? '验证中…' : '解锁'}
      </button>
      <div className="row lock-links">
        <button
          type="button"
          className="text-btn"
          onClick={() => {
            setMode('reset');
            setError('');
            setPinText('');
          }}
        >
          忘记锁屏密码
        </button>
        <button type="button" className="text-btn" onClick={onLogout}>
          退出登录
        </button>
      </div>
    </form>
  );
}
