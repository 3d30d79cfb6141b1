import { useEffect, useState } from 'react';
import { LOGOUT_EVENT } from '../frame/api';
import { restoreSession } from '../frame/auth';
import { LockScreen } from '../frame/lock/LockScreen';
import { Login } from '../frame/Login';
import { clearSession, readSession, type Session } from '../frame/session';
import type { Shell as ShellView } from './shell/Shell';
import { UpdateLayer } from '../frame/update/UpdateLayer';

// The shell and the module views behind it come as a chunk of their own, so
// the login form waits for the base (ui/frame) alone. The chunk is fetched as
// soon as a signed-in screen is in sight: at once with a stored session, else
// when the user starts typing on the login form.
type ShellComponent = typeof ShellView;
let shellLoaded: ShellComponent | null = null;
let shellLoading: Promise<ShellComponent> | null = null;

function loadShell(): Promise<ShellComponent> {
  shellLoading ??= import('./shell/Shell').then(
    (m) => (shellLoaded = m.Shell),
    (error: unknown) => {
      shellLoading = null; // asked again next time
      throw error;
    },
  );
  return shellLoading;
}

/** The restoring note, then the login screen or the locked-over shell; the update dialog always on top. */
export function Root() {
  // The session stored at start, read once.
  const [stored] = useState(readSession);
  const [ready, setReady] = useState(stored === null);
  const [session, setSession] = useState<Session | null>(null);
  const [Shell, setShell] = useState<ShellComponent | null>(() => shellLoaded);

  useEffect(() => {
    if (Shell !== null) return;
    let current = true;
    const load = () => {
      loadShell().then(
        (loaded) => current && setShell(() => loaded),
        // The chunk is part of the program; a page that cannot load it starts again.
        () => current && window.location.reload(),
      );
    };
    if (stored !== null || session !== null) {
      load();
      return () => {
        current = false;
      };
    }
    const early = () => {
      window.removeEventListener('keydown', early, true);
      window.removeEventListener('pointerdown', early, true);
      load();
    };
    window.addEventListener('keydown', early, true);
    window.addEventListener('pointerdown', early, true);
    return () => {
      current = false;
      window.removeEventListener('keydown', early, true);
      window.removeEventListener('pointerdown', early, true);
    };
  }, [Shell, stored, session]);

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
  if (!ready || (stored !== null && session !== null && Shell === null)) {
    screen = <div className="empty full">正在恢复登录…</div>;
  } else if (session === null || Shell === null) {
    // Signed in before the shell's chunk arrived: the form stays (busy) a moment longer.
    screen = <Login onLogin={setSession} />;
  } else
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
