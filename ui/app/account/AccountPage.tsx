// The account page ("我的"): who is signed in, the device lock, care mode,
// system notifications, the update check, the lock PIN and the login
// password, the legal documents and logout. The work score comes in as slots from the shell's view table,
// which is where the app hands out module views.

import { useCallback, useEffect, useRef, useState, type ComponentType, type FormEvent } from 'react';
import { apiRequest, errorText, getDeviceProfile } from '../../frame/api';
import { readCareMode, setCareMode } from '../../frame/care';
import { StageHead } from '../../frame/components';
import { LegalReader } from '../../frame/legal/LegalReader';
import type { LegalDocKey } from '../../frame/legal/documents';
import { PinInput } from '../../frame/lock/PinInput';
import { changePin, checkPin } from '../../frame/lock/pin';
import { writeSession, type Session } from '../../frame/session';
import { updateStore, useUpdateState, versionLine, type UpdateStore } from '../../frame/update/store';
import { askNotificationsAgain, notificationState } from '../../leads';
import { canSavePassword, canSavePin, deviceLockFromAnswer, deviceLockLine } from './model';

export interface AccountPageProps {
  session: Session;
  onSessionChange: (session: Session) => void;
  onLogout: () => void;
  /** The work-score badge of the profile card. */
  workScoreBadge: ComponentType<{ onOpen: () => void }>;
  /** The work score, shown in place of the whole page. */
  workScoreScreen: ComponentType<{ onBack: () => void }>;
  store?: UpdateStore;
}

/**
 * One running action at a time per button. The ref refuses a second press
 * that arrives before the disabled button is drawn (a double click, Enter
 * pressed twice), so a change is never sent twice.
 */
function useBusyAction(): [boolean, (action: () => Promise<void>) => void] {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback((action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    void action().finally(() => {
      running.current = false;
      setBusy(false);
    });
  }, []);
  return [busy, run];
}

export function AccountPage({
  session,
  onSessionChange,
  onLogout,
  workScoreBadge: WorkScoreBadge,
  workScoreScreen: WorkScoreScreen,
  store = updateStore,
}: AccountPageProps) {
  const update = useUpdateState(store);
  const [scoreShown, setScoreShown] = useState(false);
  const [legal, setLegal] = useState<LegalDocKey | null>(null);
  const [care, setCare] = useState(readCareMode);
  const [notifications, setNotifications] = useState(notificationState);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [oldPin, setOldPin] = useState('');
  const [newPin, setNewPin] = useState('');
  const [repeatPin, setRepeatPin] = useState('');
  const [oldPassword, setOldPassword] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [repeatPassword, setRepeatPassword] = useState('');
  const [lockBusy, runLock] = useBusyAction();
  const [pinBusy, runPin] = useBusyAction();
  const [passwordBusy, runPassword] = useBusyAction();

  // The rail's work-status switch may replace the session while the device
  // lock call runs; its answer must build on that newer record.
  const latestSession = useRef(session);
  useEffect(() => {
    latestSession.current = session;
  }, [session]);

  useEffect(() => {
    void store.loadLocalVersion();
  }, [store]);

  const clearMessages = () => {
    setError('');
    setSuccess('');
  };

  const toggleDeviceLock = () => {
    const enabled = !session.deviceLock.enabled;
    runLock(async () => {
      clearMessages();
      try {
        const device = await getDeviceProfile();
        const answer = await apiRequest('POST', '/auth/device-lock', {
          body: { enabled, deviceId: device.id, deviceName: device.name },
        });
        const updated = { ...latestSession.current, deviceLock: deviceLockFromAnswer(answer) };
        writeSession(updated);
        onSessionChange(updated);
      } catch (e) {
        setError(errorText(e, '设置失败'));
      }
    });
  };

  const toggleCare = () => {
    const next = !care;
    setCareMode(next);
    setCare(next);
  };

  // After a "不允许" the host keeps answering no by itself; this press is
  // the user gesture in which the question may be put again.
  const askNotifications = () => {
    setAsking(true);
    void askNotificationsAgain().finally(() => {
      setNotifications(notificationState());
      setAsking(false);
    });
  };

  const savePin = (event: FormEvent) => {
    event.preventDefault();
    if (!canSavePin(oldPin, newPin, repeatPin)) return;
    runPin(async () => {
      clearMessages();
      const problem = checkPin(newPin);
      if (problem) {
        setError(problem);
        return;
      }
      if (newPin.trim() !== repeatPin.trim()) {
        setError('两次新锁屏密码不一致');
        return;
      }
      try {
        await changePin(oldPin, newPin);
        setOldPin('');
        setNewPin('');
        setRepeatPin('');
        setSuccess('锁屏密码已更新');
      } catch (e) {
        setError(errorText(e, '修改失败'));
      }
    });
  };

  const savePassword = (event: FormEvent) => {
    event.preventDefault();
    if (!canSavePassword(oldPassword, newPassword, repeatPassword)) return;
    runPassword(async () => {
      clearMessages();
      if (newPassword !== repeatPassword) {
        setError('两次新密码不一致');
        return;
      }
      try {
        const device = await getDeviceProfile();
        await apiRequest('POST', '/auth/password', {
          body: { oldPassword, newPassword, deviceId: device.id },
        });
        setOldPassword('');
        setNewPassword('');
        setRepeatPassword('');
        setSuccess('密码已更新');
      } catch (e) {
        setError(errorText(e, '修改失败'));
      }
    });
  };

  if (scoreShown) return <WorkScoreScreen onBack={() => setScoreShown(false)} />;

  const openScore = () => setScoreShown(true);
  const version = versionLine(update);
  const lockOn = session.deviceLock.enabled;

  return (
    <div className="account-page">
      <StageHead title="我的" />
      <div className="stage-body">
        <div className="account-pane stack">
          <section className="card row">
            <div className="grow stack account-text">
              <h2 className="card-title">{session.displayName || session.username}</h2>
              <p className="meta">
                {`账号 ${session.username} · ${session.isManager ? '管理组' : '员工'}`}
              </p>
              <p className="meta">
                {`接单状态：${session.workStatus === 'accepting' ? '接单中' : '休息中'}`}
              </p>
            </div>
            <WorkScoreBadge onOpen={openScore} />
          </section>

          <button type="button" className="card row account-link" onClick={openScore}>
            <span className="grow stack account-text">
              <span className="card-title">工作评分</span>
              <span className="meta">本周任务完成情况</span>
            </span>
            <span className="muted">打开</span>
          </button>

          <section className="card row">
            <div className="grow stack account-text">
              <h2 className="card-title">设备锁</h2>
              <p className="meta">{deviceLockLine(session.deviceLock)}</p>
            </div>
            <button type="button" className="btn" disabled={lockBusy} onClick={toggleDeviceLock}>
              {lockOn ? '关闭' : '开启'}
            </button>
          </section>

          <section className="card row">
            <div className="grow stack account-text">
              <h2 className="card-title">字号加大</h2>
              <p className="meta">
                {care ? '字号已加大，适合长时间看单' : '标准字号。打开后整页再大一档'}
              </p>
            </div>
            <button type="button" className="btn" onClick={toggleCare}>
              {care ? '关闭' : '打开'}
            </button>
          </section>

          <section className="card row">
            <div className="grow stack account-text">
              <h2 className="card-title">系统通知</h2>
              <p className="meta">{notifications === 'allowed' ? '已允许' : '未允许'}</p>
            </div>
            {notifications === 'not_allowed' && (
              <button type="button" className="btn" disabled={asking} onClick={askNotifications}>
                重新询问
              </button>
            )}
          </section>

          <section className="card row">
            <div className="grow stack account-text">
              <h2 className="card-title">检查更新</h2>
              {/* The result of "检查" arrives here later: announced when it does. */}
              <p className={version.bad ? 'meta bad-text' : 'meta'} aria-live="polite">
                {version.text}
              </p>
            </div>
            <button
              type="button"
              className="btn"
              disabled={update.checking || update.downloading || update.applying}
              onClick={() => void store.check(true)}
            >
              {update.checking ? '检查中' : '检查'}
            </button>
          </section>

          <form className="card stack" onSubmit={savePin}>
            <h2 className="card-title">修改锁屏密码</h2>
            <p className="meta">跟账号走，换电脑也通用。5 分钟不操作会自动锁屏</p>
            <PinInput placeholder="当前锁屏密码" value={oldPin} onChange={setOldPin} />
            <PinInput placeholder="新锁屏密码（4–8 位数字）" value={newPin} onChange={setNewPin} />
            <PinInput placeholder="确认新锁屏密码" value={repeatPin} onChange={setRepeatPin} />
            <div className="row">
              <button
                type="submit"
                className="btn primary"
                disabled={pinBusy || !canSavePin(oldPin, newPin, repeatPin)}
              >
                保存锁屏密码
              </button>
            </div>
          </form>

          <form className="card stack" onSubmit={savePassword}>
            <h2 className="card-title">修改登录密码</h2>
            <input
              type="password"
              autoComplete="current-password"
              placeholder="当前密码"
              value={oldPassword}
              onChange={(e) => setOldPassword(e.target.value)}
            />
            <input
              type="password"
              autoComplete="new-password"
              placeholder="新密码（至少 6 位）"
              value={newPassword}
              onChange={(e) => setNewPassword(e.target.value)}
            />
            <input
              type="password"
              autoComplete="new-password"
              placeholder="确认新密码"
              value={repeatPassword}
              onChange={(e) => setRepeatPassword(e.target.value)}
            />
            {error && (
              <div className="banner bad" role="status">
                {error}
              </div>
            )}
            {success && (
              <div className="banner ok" role="status">
                {success}
              </div>
            )}
            <div className="row">
              <button
                type="submit"
                className="btn primary"
                disabled={passwordBusy || !canSavePassword(oldPassword, newPassword, repeatPassword)}
              >
                保存
              </button>
              <button type="button" className="btn ghost" onClick={() => setLegal('terms')}>
                用户协议
              </button>
              <button type="button" className="btn ghost" onClick={() => setLegal('privacy')}>
                隐私政策
              </button>
              <button type="button" className="btn" onClick={onLogout}>
                退出登录
              </button>
            </div>
          </form>
        </div>
      </div>
      {legal && <LegalReader doc={legal} onClose={() => setLegal(null)} onOpen={setLegal} />}
    </div>
  );
}
