// The open contact: name and watch flag, a pending or rejected number
// change, the edit form with its actions, follow-ups and appointments.
//
// The view builds this pane afresh for every press on a row, so the form
// starts empty and "保存资料" waits until this contact's own detail has
// arrived; an answer for a contact no longer open is dropped with the pane.
// After save, appointment, cancellation and withdrawal the detail is fetched
// again, so it always shows the backend's state.

import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { errorText } from '../../frame/api';
import { nowMs } from '../../frame/clock';
import { shortTime } from '../../frame/helpers';
import { copyText } from '../../frame/clipboard';
import { useOneAtATime } from '../feedback/FeedbackFields';
import {
  CALENDAR_FAILED_TEXT,
  cancelAppointmentReminders,
  downloadCalendarFile,
  reminderSuccessText,
  scheduleAppointmentReminder,
} from '../reminders';
import {
  addFollowUp,
  bookAppointment,
  cancelAppointment,
  cancelPhoneChange,
  deleteContact,
  dialContact,
  fetchContactDetail,
  setContactWatched,
  updateContact,
  type ContactFields,
} from './api';
import {
  appointmentHint,
  appointmentLine,
  appointmentTitle,
  DIAL_MIN_DIGITS,
  originLine,
  ownerLine,
  PHONE_REVIEW_LINE,
  phoneChangeText,
  phoneDigits,
  saveSuccessText,
  scheduledAtFromField,
} from './contacts';
import { RelatedOrdersDialog, TransferDialog } from './dialogs';
import {
  contactName,
  purposeLabel,
  purposesFor,
  type Contact,
  type ContactAppointment,
  type ContactDetail as Detail,
  type ContactFollowUp,
  type ContactKind,
  type PhoneChange,
} from './model';

/** What the pane tells the view: its banners, the list and the open contact are the view's. */
export interface ContactPaneActions {
  clearBanners: () => void;
  showError: (text: string) => void;
  /** A success text about the open contact, shown in its form. */
  showSuccess: (text: string) => void;
  /** A success text about the list (a contact moved away). */
  showListSuccess: (text: string) => void;
  reloadList: () => void;
  /** Deleted or moved away: nothing is open any more. */
  closeContact: () => void;
  openOrder: (orderId: number) => void;
}

export interface ContactDetailProps {
  /** The contact as the row had it; shown until its detail arrives. */
  contact: Contact;
  /** A detail already fetched (a contact opened by focus): no second call. */
  initial?: Detail;
  /** The list's kind: it picks the appointment line and purposes. */
  listKind: ContactKind;
  isManager: boolean;
  purpose: string;
  onPurpose: (purpose: string) => void;
  /** The view's success text, shown in the form. */
  success: string;
  actions: ContactPaneActions;
}

const EMPTY_FORM: ContactFields = { name: '', phone: '', plate: '', note: '' };

function formOf(contact: Contact): ContactFields {
  return { name: contact.name, phone: phoneDigits(contact.phone), plate: contact.plate, note: contact.note };
}

type Dialog = 'related' | 'transfer' | null;

export function ContactDetail({
  contact: rowContact,
  initial,
  listKind,
  isManager,
  purpose,
  onPurpose,
  success,
  actions,
}: ContactDetailProps) {
  const id = rowContact.id;
  const [contact, setContact] = useState<Contact>(initial?.contact ?? rowContact);
  const [form, setForm] = useState<ContactFields>(() => (initial ? formOf(initial.contact ?? rowContact) : EMPTY_FORM));
  // The form holds this contact's values: only then may it be saved.
  const [ready, setReady] = useState(initial !== undefined);
  const [phoneChange, setPhoneChange] = useState<PhoneChange | undefined>(initial?.phoneChange);
  const [followUps, setFollowUps] = useState<ContactFollowUp[]>(initial?.followUps ?? []);
  const [appointments, setAppointments] = useState<ContactAppointment[]>(initial?.appointments ?? []);
  const [followField, setFollowField] = useState('');
  const followTitleId = useId();
  const [timeField, setTimeField] = useState('');
  const [dialog, setDialog] = useState<Dialog>(null);
  // Every load of the detail, the first included unless it came with the pane.
  const [loads, setLoads] = useState(initial ? 0 : 1);
  const [busy, runOnce] = useOneAtATime();
  const { showError, showSuccess, showListSuccess, clearBanners, reloadList, closeContact, openOrder } = actions;

  // What an answer reads when it arrives; a new row contact or callback starts no load.
  const latest = useRef({ rowContact, onPurpose, showError });
  useEffect(() => {
    latest.current = { rowContact, onPurpose, showError };
  });

  useEffect(() => {
    if (loads === 0) return;
    // Only the latest load of the open contact applies.
    let live = true;
    fetchContactDetail(id).then(
      (detail) => {
        if (!live) return;
        const current = detail.contact ?? latest.current.rowContact;
        setContact(current);
        setForm(formOf(current));
        setReady(true);
        setPhoneChange(detail.phoneChange);
        setFollowUps(detail.followUps);
        setAppointments(detail.appointments);
        latest.current.onPurpose('talk');
      },
      (e: unknown) => {
        if (live) latest.current.showError(errorText(e, '加载失败'));
      },
    );
    return () => {
      live = false;
    };
  }, [id, loads]);

  const reopen = () => setLoads((n) => n + 1);
  const field = (key: keyof ContactFields) => (value: string) => setForm((f) => ({ ...f, [key]: value }));

  const toggleWatch = () =>
    runOnce(async () => {
      clearBanners();
      const watched = !contact.watched;
      try {
        await setContactWatched(id, watched);
      } catch (e) {
        showError(errorText(e, '操作失败'));
        return;
      }
      setContact((c) => ({ ...c, watched }));
      showSuccess(watched ? '已关注' : '已取消关注');
      reloadList();
    });

  const withdraw = () =>
    runOnce(async () => {
      clearBanners();
      try {
        await cancelPhoneChange(id);
      } catch (e) {
        showError(errorText(e, '撤回失败'));
        return;
      }
      reopen();
    });

  const save = (event: FormEvent) => {
    event.preventDefault();
    if (!ready || !form.name.trim()) return;
    void runOnce(async () => {
      clearBanners();
      let answer;
      try {
        answer = await updateContact(id, form);
      } catch (e) {
        showError(errorText(e, '保存失败'));
        return;
      }
      if (answer.contact) setContact(answer.contact);
      showSuccess(saveSuccessText(answer));
      reloadList();
      reopen();
    });
  };

  const copyNumber = () =>
    runOnce(async () => {
      clearBanners();
      let digits: string;
      try {
        digits = phoneDigits(await dialContact(id));
      } catch (e) {
        showError(errorText(e, '取号失败'));
        return;
      }
      if (digits.length < DIAL_MIN_DIGITS) {
        showError('获取号码失败');
        return;
      }
      try {
        await copyText(digits);
      } catch {
        showError('复制失败，请手动选中号码');
        return;
      }
      showSuccess(`号码已复制：${digits}`);
    });

  const remove = () =>
    runOnce(async () => {
      clearBanners();
      try {
        await deleteContact(id);
      } catch (e) {
        showError(errorText(e, '删除失败'));
        return;
      }
      closeContact();
      reloadList();
    });

  const saveFollowUp = () =>
    runOnce(async () => {
      clearBanners();
      try {
        setFollowUps(await addFollowUp(id, followField));
      } catch (e) {
        showError(errorText(e, '保存失败'));
        return;
      }
      setFollowField('');
      // The list's "久未跟进" and the stale banner follow the new follow-up.
      reloadList();
    });

  const book = () =>
    runOnce(async () => {
      clearBanners();
      const when = scheduledAtFromField(timeField);
      let appointmentId: number;
      try {
        appointmentId = await bookAppointment(id, purpose, when);
      } catch (e) {
        showError(errorText(e, '预约失败'));
        return;
      }
      // Without an id from the backend the reminder still needs a key of its own.
      const key = appointmentId || nowMs();
      const label = purposeLabel(purpose);
      // The reminder is stored at once; the permission answer may wait for the user, the file does not.
      const [reminder, calendar] = await Promise.all([
        scheduleAppointmentReminder(key, contact.name, label, when, ''),
        downloadCalendarFile(appointmentTitle(label, contact.name), when),
      ]);
      if (calendar === 'failed') showError(CALENDAR_FAILED_TEXT);
      showSuccess(reminderSuccessText('已记下预约', reminder, calendar));
      setTimeField('');
      onPurpose('talk');
      reopen();
    });

  const cancel = (appointment: ContactAppointment) =>
    runOnce(async () => {
      clearBanners();
      try {
        await cancelAppointment(appointment.id);
      } catch (e) {
        showError(errorText(e, '取消失败'));
        return;
      }
      cancelAppointmentReminders(appointment.id);
      reopen();
    });

  const origin = originLine(contact);
  const owner = ownerLine(contact);
  return (
    <div className="stack contact-detail">
      <div className="row">
        <div className="detail-title grow">{contactName(contact)}</div>
        <button type="button" className="btn small" disabled={busy} onClick={() => void toggleWatch()}>
          {contact.watched ? '取消关注' : '关注'}
        </button>
      </div>
      {origin && <div className="meta">{origin}</div>}
      {owner && <div className="meta">{owner}</div>}
      {phoneChange && (
        <div className={phoneChange.status === 'rejected' ? 'banner bad row' : 'banner row'}>
          <span className="grow">{phoneChangeText(phoneChange)}</span>
          {phoneChange.status === 'pending' && (
            <button type="button" className="btn small" disabled={busy} onClick={() => void withdraw()}>
              撤回
            </button>
          )}
        </div>
      )}

      <form className="card stack" onSubmit={save} aria-label="联系人资料">
        <div className="contact-fields">
          <label className="field">
            姓名
            <input value={form.name} onChange={(e) => field('name')(e.target.value)} />
          </label>
          <label className="field">
            电话
            <input
              type="tel"
              inputMode="tel"
              value={form.phone}
              onChange={(e) => field('phone')(phoneDigits(e.target.value))}
            />
          </label>
          {contact.kind === 'driver' && (
            <label className="field">
              车牌
              <input value={form.plate} onChange={(e) => field('plate')(e.target.value)} />
            </label>
          )}
        </div>
        <label className="field">
          备注
          <textarea value={form.note} rows={3} onChange={(e) => field('note')(e.target.value)} />
        </label>
        <div className="hint-line">{PHONE_REVIEW_LINE}</div>
        {success && <div className="banner ok">{success}</div>}
        <div className="row">
          <button type="submit" className="btn primary" disabled={busy || !ready || !form.name.trim()}>
            保存资料
          </button>
          <button type="button" className="btn" disabled={busy} onClick={() => void copyNumber()}>
            复制号码
          </button>
          <button type="button" className="btn" onClick={() => setDialog('related')}>
            相关订单
          </button>
          {isManager && (
            <button type="button" className="btn" disabled={busy} onClick={() => setDialog('transfer')}>
              划转
            </button>
          )}
          <button type="button" className="btn bad" disabled={busy} onClick={() => void remove()}>
            删除
          </button>
        </div>
      </form>

      <section className="card stack" aria-label="跟进">
        <h3 className="card-title" id={followTitleId}>
          跟进
        </h3>
        <textarea
          value={followField}
          rows={3}
          aria-labelledby={followTitleId}
          onChange={(e) => setFollowField(e.target.value)}
        />
        <div className="row">
          <button
            type="button"
            className="btn primary"
            disabled={busy || !followField.trim()}
            onClick={() => void saveFollowUp()}
          >
            保存跟进
          </button>
        </div>
      </section>

      <section className="card stack" aria-label="预约">
        <div className="hint-line">{appointmentHint(listKind)}</div>
        <div className="tabs" role="group" aria-label="预约类型">
          {purposesFor(listKind).map((p) => (
            <button
              key={p}
              type="button"
              className={p === purpose ? 'on' : undefined}
              aria-pressed={p === purpose}
              onClick={() => onPurpose(p)}
            >
              {purposeLabel(p)}
            </button>
          ))}
        </div>
        <label className="field">
          预约时间
          <input type="datetime-local" value={timeField} onChange={(e) => setTimeField(e.target.value)} />
        </label>
        <div className="row">
          <button
            type="button"
            className="btn primary"
            disabled={busy || !purpose || !timeField}
            onClick={() => void book()}
          >
            记下预约
          </button>
        </div>
      </section>

      {appointments.length > 0 && (
        <div className="stack contact-appointments">
          {appointments.map((a, i) => (
            <div key={`${a.id}-${i}`} className="detail-followup">
              <div className="row">
                <b className="grow">{a.purposeLabel}</b>
                <button type="button" className="btn small" disabled={busy} onClick={() => void cancel(a)}>
                  取消
                </button>
              </div>
              <div className="meta">{appointmentLine(a.scheduledAt, a.note)}</div>
            </div>
          ))}
        </div>
      )}

      {followUps.length > 0 && (
        <div className="stack contact-follow-ups">
          {followUps.map((f, i) => (
            <div key={`${f.id}-${i}`} className="detail-followup">
              <div>{f.content}</div>
              <div className="meta">{shortTime(f.createdAt)}</div>
            </div>
          ))}
        </div>
      )}

      {dialog === 'related' && (
        <RelatedOrdersDialog contact={contact} onClose={() => setDialog(null)} onOpenOrder={openOrder} />
      )}
      {dialog === 'transfer' && (
        <TransferDialog
          contact={contact}
          onClose={() => setDialog(null)}
          onDone={(text) => {
            setDialog(null);
            closeContact();
            // An error of an earlier action no longer holds.
            clearBanners();
            showListSuccess(text);
            reloadList();
          }}
        />
      )}
    </div>
  );
}
