import { useEffect, useState } from 'react';
import { LOGOUT_EVENT } from './api';
import { restoreSession } from './auth';
import { LockScreen } from './lock/LockScreen';
import { Login } from './Login';
import { clearSession, readSession, type Session } from './session';
import { Shell } from './shell/Shell';
import { UpdateLayer } from './update/UpdateLayer';

/** The restoring note, then the login screen or the locked-over shell; the update dialog always on top. */
export function Root() {
  // The session stored at start, read once.
  const [stored] = useState(readSession);
  const [ready, setReady] = useState(stored === null);
  const [session, setSession] = useState<Session | null>(null);

  useEffect(() => {
    if (stored === null) return;
    let current = true;
    restoreSession(stored).then((restored) => {
      if (!current) return;
      setSession(restored);
      setReady(true);
    });
    return () => {
      current = false;
    };
  }, [stored]);

  useEffect(() => {
    const drop = () => setSession(null);
    window.addEventListener(LOGOUT_EVENT, drop);
    return () => window.removeEventListener(LOGOUT_EVENT, drop);
  }, []);

  const logout = () => {
    clearSession();
    setSession(null);
  };

  let screen;
  if (!ready) screen = <div className="empty full">正在恢复登录…</div>;
  else if (session === null) screen = <Login onLogin={setSession} />;
  else
    screen = (
      <LockScreen session={session} onLogout={logout}>
        <Shell session={session} onSessionChange={setSession} onLogout={logout} />
      </LockScreen>
    );

  return (
    <>
      {screen}
      <UpdateLayer />
    </>
  );
}
