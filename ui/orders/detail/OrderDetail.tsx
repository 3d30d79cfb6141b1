// The order detail: the right pane of the orders view, with every action an
// employee takes on one order.
//
// The backend owns the order: every action ends by asking the view to reload
// it (onChanged), and what the pane shows and offers comes from that answer.
// What the pane keeps itself lives as long as one order is shown: another
// order starts afresh, a reload of the same order keeps unsaved typing.

import { Fragment, useEffect, useEffectEvent, useState, type ReactNode } from 'react';
import { errorText } from '../../frame/api';
import { FaultBoundary } from '../../frame/FaultBoundary';
import { shortTime } from '../../frame/helpers';
import { cancelCorrection, markOrder, shipperReveal } from '../api';
import { revealNumber } from '../drivers/reveal';
import { Countdown } from '../Countdown';
import { stageIndex, STAGES, type Order, type OrderFollowUp } from '../model';
import { copyText } from '../../frame/clipboard';
import { addFollowUp, advanceStage, cancelDeal, markContacted, saveWechat, type ContactParty } from './api';
import { CorrectionDialog } from './CorrectionDialog';
import { DealDialog } from './DealDialog';
import {
  actionButtons,
  addressText,
  cargoText,
  copyablePhone,
  copyLines,
  detailFacts,
  driverCardText,
  ENDED_TEXT,
  freightText,
  limitRow,
  MIN_PHONE_DIGITS,
  nextContactValue,
  phoneKey,
  phoneRowText,
  phoneSource,
  shipperText,
  type ActionButton,
  type CopyLine,
} from './logic';
import { SaveContactDialog } from './SaveContactDialog';
import type { DriverSeed, NoticeTone, OrderDetailSlots } from './types';

export interface OrderDetailProps {
  order: Order;
  followUps: OrderFollowUp[];
  /** The order's running action, '' when none: the one flag its card in the list reads too. */
  busy: string;
  /** Runs an action of this order with it busy; false, without running it, while another action of it runs. */
  whileBusy: (action: string, job: () => Promise<void>) => Promise<boolean>;
  /** The orders view's accept: it marks the order busy, shows its own notices and reloads. */
  onAccept: () => Promise<void>;
  /** Reload this order, then the list. */
  onChanged: () => void;
  onNotice: (text: string, tone: NoticeTone) => void;
  slots?: OrderDetailSlots;
}

export function OrderDetail(props: OrderDetailProps) {
  // Another order starts with empty inputs, closed dialogs and a new reveal.
  return <DetailPane key={props.order.id} {...props} />;
}

type OpenDialog =
  | { kind: 'deal' }
  | { kind: 'correction'; reason?: string }
  | { kind: 'contactResult' }
  | { kind: 'assign'; seed: DriverSeed | null }
  | { kind: 'contact'; party: ContactParty };

/** The number fetched for the shown order, with the number fields it was fetched for. */
interface RevealedPhone {
  key: string;
  phone: string;
  failed: boolean;
}

const COPIED_MS = 1200;

function DetailPane({ order, followUps, busy, whileBusy, onAccept, onChanged, onNotice, slots = {} }: OrderDetailProps) {
  const facts = detailFacts(order);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);

  // ---- the shipper's number
  const source = phoneSource(order);
  const numberKey = phoneKey(order);
  const [revealed, setRevealed] = useState<RevealedPhone | null>(null);
  const current = revealed?.key === numberKey ? revealed : null;
  const shownPhone = source.kind === 'visible' ? source.phone : (current?.phone ?? '');
  const phoneCopyable = copyablePhone(shownPhone) && !current?.failed;

  const startReveal = useEffectEvent(() => revealNumber(shipperReveal(order, 'assign')));
  const revealFailed = useEffectEvent((e: unknown) => onNotice(errorText(e, '货主号码加载失败'), 'bad'));
  const needsReveal = source.kind === 'reveal';
  const failedText = order.contactPhone || '号码加载失败';
  useEffect(() => {
    if (!needsReveal) return;
    // A later order or changed number makes this answer stale: it is dropped.
    let live = true;
    startReveal().then(
      (digits) => {
        // Too few digits is no number: the row keeps waiting.
        if (live && digits.length >= MIN_PHONE_DIGITS) setRevealed({ key: numberKey, phone: digits, failed: false });
      },
      (e: unknown) => {
        if (!live) return;
        setRevealed({ key: numberKey, phone: failedText, failed: true });
        revealFailed(e);
      },
    );
    return () => {
      live = false;
    };
  }, [numberKey, needsReveal, failedText]);

  const copyFailed = () => onNotice('复制失败', 'bad');

  // ---- actions
  const run = async (done: string, call: () => Promise<void>, after?: () => void) => {
    let ran: boolean;
    try {
      ran = await whileBusy(done, call);
    } catch (e) {
      onNotice(errorText(e, '操作失败'), 'bad');
      return;
    }
    if (!ran) return;
    after?.();
    onNotice(done, 'ok');
    onChanged();
  };

  const accept = async () => {
    try {
      await onAccept();
    } catch (e) {
      onNotice(errorText(e, '接单失败'), 'bad');
    }
  };

  const press = (button: ActionButton) => {
    const done = button.done ?? '';
    switch (button.key) {
      case 'accept':
        return void accept();
      case 'advance':
        return void run(done, () => advanceStage(order.id));
      case 'cancelDeal':
        return void run(done, () => cancelDeal(order.id));
      case 'cancelCorrection':
        return void run(done, () => cancelCorrection(order.id));
      case 'pin':
        return void run(done, () => markOrder(order.id, { pinned: !order.pinned }));
      case 'lock':
        return void run(done, () => markOrder(order.id, { locked: !order.locked }));
      case 'watch':
        return void run(done, () => markOrder(order.id, { watched: !order.watched }));
      case 'assignDriver':
        return setDialog({ kind: 'assign', seed: null });
      case 'deal':
        return setDialog({ kind: 'deal' });
      case 'contactResult':
        return setDialog({ kind: 'contactResult' });
      case 'correction':
        return setDialog({ kind: 'correction' });
    }
  };

  const buttons = actionButtons(order, {
    driverAssign: slots.driverAssignDialog !== undefined,
    contactResult: slots.contactResultDialog !== undefined,
  });

  const closeDialog = () => setDialog(null);
  const dialogDone = () => {
    setDialog(null);
    onChanged();
  };
  const savedBySlot = (text: string) => {
    if (text) onNotice(text, 'ok');
    onChanged();
  };

  // ---- what is shown
  const limit = limitRow(order);
  const lines = copyLines(order, shownPhone);
  const driver = order.assignedDriver;
  const driverCard = driver ? driverCardText(driver) : undefined;
  const currentStage = stageIndex(order);
  const { driverRecommendations: Recommendations, referenceCard: ReferenceCard } = slots;
  const { leadFeedbackPanel: LeadFeedbackPanel } = slots;

  return (
    <div className="stack order-detail">
      {(buttons.length > 0 || facts.ended) && (
        <div className="row detail-actions">
          {buttons.map((button) => (
            <button
              key={button.key}
              type="button"
              className={actionClass(button)}
              disabled={busy !== '' && (button.done !== undefined || button.key === 'accept')}
              onClick={() => press(button)}
            >
              {button.label}
            </button>
          ))}
          {facts.ended && <span className="muted">{ENDED_TEXT}</span>}
        </div>
      )}

      <header className="row detail-head">
        <div className="grow">
          <h2 className="detail-title">
            {order.origin || '出发地'} → {order.dest || '目的地'}
          </h2>
          <div className="meta">
            {[order.orderNo || `订单 #${order.id}`, order.statusLabel].filter(Boolean).join(' · ')}
          </div>
        </div>
        <div className="row">
          {order.isReturning && <span className="tag mine">老客户</span>}
          {order.isEnterprise && <span className="tag accent">企业</span>}
          {order.locked && <span className="tag warn">锁单</span>}
          {order.pinned && <span className="tag accent">置顶</span>}
          {order.watched && <span className="tag accent">关注</span>}
        </div>
      </header>

      {order.selfEntered && (
        <div>
          <span className="self-pill">自录 · 员工自己录入</span>
        </div>
      )}
      {order.greenChannel && <div className="flag-line">绿通 · 鲜活农产品，优先跟</div>}

      <div className="steps" role="list" aria-label="物流进度">
        {STAGES.map((stage, i) => (
          <Fragment key={stage.key}>
            {i > 0 && (
              <span className="step-sep" aria-hidden="true">
                ›
              </span>
            )}
            <span role="listitem" className={i < currentStage ? 'step done' : i === currentStage ? 'step on' : 'step'}>
              {stage.label}
            </span>
          </Fragment>
        ))}
      </div>

      <section className="card stack detail-main">
        <dl className="kv">
          <Row label="货主">{shipperText(order)}</Row>
          <Row label="联系人">{order.contactName || '—'}</Row>
          <Row label="电话">
            <span className="row detail-phone">
              <span>{phoneRowText(order, shownPhone)}</span>
              {phoneCopyable && <CopyButton text={shownPhone} onFailed={copyFailed} />}
            </span>
          </Row>
          <Row label="微信">
            <WechatBox order={order} onNotice={onNotice} onChanged={onChanged} />
          </Row>
          <Row label="货物">{cargoText(order)}</Row>
          <Row label="装货">{order.loadingTime || '—'}</Row>
          <Row label="地址">{addressText(order)}</Row>
          <Row label="运费">{freightText(order)}</Row>
          <Row label="时限">
            {limit.countdown ? (
              <Countdown deadlineAt={limit.countdown.deadlineAt} label={limit.countdown.label} />
            ) : (
              limit.fallback
            )}
            {limit.nextContact}
          </Row>
        </dl>

        {[lines.places, lines.facts].map(
          (group, g) =>
            group.length > 0 && (
              <div key={g} className="detail-copy">
                {group.map((line) => (
                  <CopyRow key={line.label} line={line} onFailed={copyFailed} />
                ))}
              </div>
            ),
        )}

        {(order.contactDialToken || driver?.phone || order.driverPhone) && (
          <div className="row">
            {order.contactDialToken && (
              <button
                type="button"
                className="btn small"
                onClick={() => setDialog({ kind: 'contact', party: 'shipper' })}
              >
                存货主
              </button>
            )}
            {(driver?.phone || order.driverPhone) && (
              <button
                type="button"
                className="btn small"
                onClick={() => setDialog({ kind: 'contact', party: 'driver' })}
              >
                存司机
              </button>
            )}
          </div>
        )}

        {order.remark && <p className="muted">{order.remark}</p>}
        {order.staffNote && <div className="note">{order.staffNote}</div>}
        {order.dealRejectReason && <div className="banner bad">成交被驳回：{order.dealRejectReason}</div>}
      </section>

      {facts.needsDriver && Recommendations && (
        <Recommendations order={order} onPick={(seed) => setDialog({ kind: 'assign', seed })} onNotice={onNotice} />
      )}

      {order.isReturning && <div className="hint-line mine">老客户 · 已成交过，优先维护</div>}
      {order.isEnterprise && (
        <div className="hint-line accent">{order.enterpriseName || '企业客户，按公司来谈'}</div>
      )}

      {ReferenceCard && <ReferenceCard order={order} />}

      {driverCard && (
        <section className="card stack detail-driver">
          <h3 className="card-title">已配司机</h3>
          <div>{driverCard.title}</div>
          <div className="phone-num">{driverCard.phone}</div>
          {driverCard.channel && <div className="meta">{driverCard.channel}</div>}
          <div className="meta">{driverCard.prices}</div>
        </section>
      )}

      {facts.following && LeadFeedbackPanel && <LeadFeedbackPanel order={order} onSaved={savedBySlot} />}

      {facts.following && <FollowUpCard order={order} busy={busy} run={run} />}

      <section className="stack detail-followups">
        <h3 className="card-title">跟进</h3>
        {followUps.length === 0 ? (
          <p className="muted">还没有跟进</p>
        ) : (
          followUps.map((f) => (
            <div key={f.id} className="detail-followup">
              <div>{f.content}</div>
              <div className="meta">{shortTime(f.createdAt)}</div>
            </div>
          ))
        )}
      </section>

      {dialog && (
        // A dialog that fails while drawn is given up; the order stays shown.
        <FaultBoundary key={dialog.kind} onClose={closeDialog}>
          <DetailDialog
            dialog={dialog}
            order={order}
            slots={slots}
            onClose={closeDialog}
            onDone={dialogDone}
            onNotice={onNotice}
            onSavedBySlot={(text) => {
              closeDialog();
              savedBySlot(text);
            }}
            onOpen={setDialog}
          />
        </FaultBoundary>
      )}
    </div>
  );
}

function actionClass(button: ActionButton): string {
  switch (button.key) {
    case 'accept':
    case 'advance':
    case 'deal':
      return 'btn primary';
    case 'cancelDeal':
    case 'cancelCorrection':
      return 'btn warn';
    case 'correction':
      return 'btn bad';
    default:
      return 'btn';
  }
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </>
  );
}

function CopyRow({ line, onFailed }: { line: CopyLine; onFailed: () => void }) {
  return (
    <div className="row detail-copy-line">
      <span className="grow">
        {line.label}：{line.bold ? <b>{line.value}</b> : line.value}
      </span>
      {line.copyable && <CopyButton text={line.value.trim()} onFailed={onFailed} />}
    </div>
  );
}

/** "复制", reading "已复制" for a moment once the clipboard took the text. */
function CopyButton({ text, onFailed }: { text: string; onFailed: () => void }) {
  // Counts copies, 0 while showing "复制": each copy restarts the moment.
  const [copies, setCopies] = useState(0);
  useEffect(() => {
    if (copies === 0) return;
    const timer = setTimeout(() => setCopies(0), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copies]);

  const copy = async () => {
    try {
      await copyText(text);
    } catch {
      onFailed();
      return;
    }
    setCopies((n) => n + 1);
  };

  return (
    <button type="button" className="btn small ghost" onClick={() => void copy()}>
      {copies > 0 ? '已复制' : '复制'}
    </button>
  );
}

function DetailDialog({
  dialog,
  order,
  slots,
  onClose,
  onDone,
  onNotice,
  onSavedBySlot,
  onOpen,
}: {
  dialog: OpenDialog;
  order: Order;
  slots: OrderDetailSlots;
  onClose: () => void;
  onDone: () => void;
  onNotice: (text: string, tone: NoticeTone) => void;
  onSavedBySlot: (text: string) => void;
  onOpen: (dialog: OpenDialog) => void;
}) {
  const { driverAssignDialog: AssignDialog, contactResultDialog: ContactResultDialog } = slots;
  switch (dialog.kind) {
    case 'deal':
      return <DealDialog order={order} onClose={onClose} onSubmitted={onDone} />;
    case 'correction':
      return <CorrectionDialog order={order} initialReason={dialog.reason} onClose={onClose} onSubmitted={onDone} />;
    case 'contact':
      return (
        <SaveContactDialog
          order={order}
          party={dialog.party}
          onClose={onClose}
          onSaved={(message) => {
            onClose();
            onNotice(message, 'ok');
          }}
        />
      );
    case 'assign':
      return AssignDialog ? (
        <AssignDialog order={order} seed={dialog.seed} onClose={onClose} onAssigned={onDone} />
      ) : null;
    case 'contactResult':
      return ContactResultDialog ? (
        <ContactResultDialog
          order={order}
          onClose={onClose}
          onSaved={onSavedBySlot}
          onFindTruck={() => onOpen({ kind: 'assign', seed: null })}
          onCorrection={(reason) => onOpen({ kind: 'correction', reason })}
        />
      ) : null;
  }
}

// ------------------------------------------------------------- WeChat box

function WechatBox({
  order,
  onNotice,
  onChanged,
}: {
  order: Order;
  onNotice: (text: string, tone: NoticeTone) => void;
  onChanged: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);

  if (order.wechatId) return <span className="detail-wechat">{order.wechatId}</span>;
  if (!editing) {
    return (
      <button type="button" className="btn small" onClick={() => setEditing(true)}>
        已加微信
      </button>
    );
  }

  const submit = async () => {
    setSaving(true);
    try {
      await saveWechat(order.id, text);
    } catch (e) {
      onNotice(errorText(e, '提交失败'), 'bad');
      setSaving(false);
      return;
    }
    setSaving(false);
    setEditing(false);
    setText('');
    onNotice('已保存微信号', 'ok');
    onChanged();
  };

  return (
    <span className="row">
      <input
        className="detail-wechat-input"
        value={text}
        placeholder="对方微信号"
        maxLength={32}
        autoFocus
        onChange={(event) => setText(event.target.value)}
      />
      <button
        type="button"
        className="btn small primary"
        disabled={saving || text.trim() === ''}
        onClick={() => void submit()}
      >
        {saving ? '提交中…' : '提交'}
      </button>
      <button type="button" className="btn small ghost" onClick={() => setEditing(false)}>
        取消
      </button>
    </span>
  );
}

// ---------------------------------------------------------- follow-up card

function FollowUpCard({
  order,
  busy,
  run,
}: {
  order: Order;
  busy: string;
  run: (done: string, call: () => Promise<void>, after?: () => void) => Promise<void>;
}) {
  const [followText, setFollowText] = useState('');
  const [nextContact, setNextContact] = useState('');
  const [note, setNote] = useState(order.staffNote);
  // A reload that brings a changed note (saved here or from the card) shows
  // it; a reload for anything else keeps what is being typed.
  const [noteSeen, setNoteSeen] = useState(order.staffNote);
  if (order.staffNote !== noteSeen) {
    setNoteSeen(order.staffNote);
    setNote(order.staffNote);
  }
  const idle = busy === '';

  return (
    <section className="card stack detail-follow">
      <label className="field">
        跟进记录
        <textarea
          value={followText}
          placeholder="写这次沟通的结果"
          onChange={(event) => setFollowText(event.target.value)}
        />
      </label>
      <label className="field">
        下次联系
        <input type="datetime-local" value={nextContact} onChange={(event) => setNextContact(event.target.value)} />
      </label>
      <label className="field">
        订单备注
        <textarea
          value={note}
          placeholder="只给自己看的备注"
          onChange={(event) => setNote(event.target.value)}
        />
      </label>
      <div className="row">
        <button
          type="button"
          className="btn primary"
          disabled={!idle || followText.trim() === ''}
          onClick={() => void run('已写入跟进', () => addFollowUp(order.id, followText), () => setFollowText(''))}
        >
          保存跟进
        </button>
        <button
          type="button"
          className="btn"
          disabled={!idle || nextContact === ''}
          onClick={() => void run('已标记联系', () => markContacted(order.id, nextContactValue(nextContact)))}
        >
          标记已联系
        </button>
        <button
          type="button"
          className="btn"
          disabled={!idle}
          onClick={() => void run('备注已保存', () => markOrder(order.id, { note }))}
        >
          保存备注
        </button>
      </div>
    </section>
  );
}
