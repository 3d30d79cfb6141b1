// The attendance page ("打卡"): today's punch card and a month calendar with
// the company's counts. Loads today and the shown month together when
// opened, after each punch, on each month change and on 重试 (offered while
// today's record is not known, which the punch needs).

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../frame/api';
import { nowMs } from '../../frame/clock';
import { StageHead } from '../../frame/components';
import { today as todayOf } from '../../frame/helpers';
import '../../style/attendance.css';
import { fetchAttendance, punch } from './api';
import {
  DEFAULT_SCHEDULE,
  dayLines,
  dayTone,
  initialMonth,
  leadingBlanks,
  punchCard,
  shiftLine,
  shiftMonth,
  summaryLine,
  WEEKDAY_HEADS,
  type AttendanceDay,
  type AttendanceMonth,
  type WorkSchedule,
} from './model';

export interface AttendanceViewProps {
  onBack: () => void;
  now?: () => number;
}

export function AttendanceView({ onBack, now = nowMs }: AttendanceViewProps) {
  // The month on the bar runs ahead of the calendar while a switch loads.
  const [barMonth, setBarMonth] = useState(() => initialMonth(now()));
  const [shown, setShown] = useState<AttendanceMonth | null>(null);
  const [todayDay, setTodayDay] = useState<AttendanceDay | null>(null);
  const [todayKnown, setTodayKnown] = useState(false);
  const [schedule, setSchedule] = useState<WorkSchedule>(DEFAULT_SCHEDULE);
  const [error, setError] = useState('');
  const [punching, setPunching] = useState(false);
  const punchingRef = useRef(false);
  // Refs, so that quick presses count from the month last asked for.
  const barRef = useRef(barMonth);
  const shownMonth = useRef(barMonth);
  const alive = useRef(true);
  const loadSeq = useRef(0);
  const latestLoad = useRef<Promise<void>>(Promise.resolve());
  const latestLoadFailed = useRef(false);

  const showOnBar = (month: string) => {
    barRef.current = month;
    setBarMonth(month);
  };

  // Only the answer to the month last asked for lands; an older one, come
  // late or failed, changes nothing.
  const load = useCallback((month: string) => {
    const seq = ++loadSeq.current;
    const current = () => alive.current && seq === loadSeq.current;
    const done = fetchAttendance(month).then(
      (loaded) => {
        if (!current()) return;
        latestLoadFailed.current = false;
        shownMonth.current = loaded.month;
        showOnBar(loaded.month);
        setShown(loaded);
        setTodayDay(loaded.today);
        setTodayKnown(true);
        const next = loaded.schedule;
        if (next) setSchedule(next);
      },
      (e: unknown) => {
        if (!current()) return;
        latestLoadFailed.current = true;
        setError(errorText(e, '考勤加载失败'));
        // The calendar still shows the old month: so does the bar.
        showOnBar(shownMonth.current);
      },
    );
    latestLoad.current = done;
    return done;
  }, []);

  useEffect(() => {
    alive.current = true;
    void load(barRef.current);
    return () => {
      alive.current = false;
    };
  }, [load]);

  const switchMonth = (by: number) => {
    const month = shiftMonth(barRef.current, by);
    setError('');
    showOnBar(month);
    void load(month);
  };

  // Without today's record the punch cannot tell in from out: the page offers to load again.
  const retry = () => {
    setError('');
    void load(barRef.current);
  };

  const onPunch = async () => {
    if (punchingRef.current) return;
    punchingRef.current = true;
    setPunching(true);
    setError('');
    try {
      await punch();
      // Today has changed on the backend: no second punch until it has reloaded.
      if (alive.current) setTodayKnown(false);
      void load(barRef.current);
      for (let waited = latestLoad.current; ; waited = latestLoad.current) {
        await waited;
        if (waited === latestLoad.current) break;
      }
      // The punch itself counted: say so rather than the reload's failure alone.
      if (alive.current && latestLoadFailed.current) setError('已打卡，刷新失败');
    } catch (e) {
      if (alive.current) setError(errorText(e, '打卡失败'));
    } finally {
      punchingRef.current = false;
      if (alive.current) setPunching(false);
    }
  };

  const card = punchCard(todayDay, todayKnown, punching);
  const days = shown?.days ?? [];
  const todayDate = todayOf(now());

  return (
    <div className="attendance-page">
      <StageHead title="打卡" onBack={onBack} />
      <div className="stage-body stack attendance-body">
        {error && (
          <div className="banner bad row">
            <span className="grow">{error}</span>
            {!todayKnown && !punching && (
              <button type="button" className="btn small" onClick={retry}>
                重试
              </button>
            )}
          </div>
        )}
        <section className="card stack punch-card">
          <div className="row">
            <h2 className="card-title grow">{card.heading}</h2>
            <button type="button" className="btn primary" disabled={card.disabled} onClick={() => void onPunch()}>
              {card.button}
            </button>
          </div>
          <div className="meta">{shiftLine(schedule, todayDay)}</div>
        </section>
        <section className="card stack">
          <div className="row month-bar">
            <button type="button" className="btn small" onClick={() => switchMonth(-1)}>
              上个月
            </button>
            <b>{barMonth}</b>
            <button type="button" className="btn small" onClick={() => switchMonth(1)}>
              下个月
            </button>
          </div>
          {shown && <div className="meta">{summaryLine(shown.summary)}</div>}
          <div className="day-grid">
            {WEEKDAY_HEADS.map((head) => (
              <div key={head} className="weekday">
                {head}
              </div>
            ))}
            {Array.from({ length: leadingBlanks(days) }, (_, i) => (
              <div key={`blank-${i}`} className="day-blank" />
            ))}
            {days.map((day) => {
              const tone = dayTone(day);
              const [date, clockIn, clockOut] = dayLines(day, todayDate);
              return (
                <div key={day.date} className={tone === 'plain' ? 'day' : `day ${tone}`}>
                  <div className="day-date">{date}</div>
                  <div>{clockIn}</div>
                  <div>{clockOut}</div>
                </div>
              );
            })}
          </div>
        </section>
      </div>
    </div>
  );
}
