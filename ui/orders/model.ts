// Orders as the interface knows them: the records read from the backend's
// untyped answers, the status and stage keys, and the small derived facts
// both the list and the detail pane rely on. No React, no host call.

import {
  asFlag,
  asNumber,
  asObject,
  asObjectList,
  asOptionalNumber,
  asText,
  type JsonObject,
} from '../frame/helpers';

export interface AssignedDriver {
  phone: string;
  name: string;
  plate: string;
  tradeChannelLabel: string;
  onlinePlatformLabel: string;
  platformOrderNo: string;
  shipperPrice: number | undefined;
  driverPrice: number | undefined;
}

export interface OwnDeal {
  orderNo: string;
  earned: number;
  at: string;
}

/** Profit earned on the shipper's past deals. */
export interface ShipperHistory {
  samples: number[];
  dealCount: number;
  earnedMin: number;
  earnedMax: number;
  earnedAvg: number;
  ownDeals: OwnDeal[];
}

export interface Order {
  id: number;
  orderNo: string;
  status: string;
  statusLabel: string;
  shipperName: string;
  isReturning: boolean;
  logisticsProgress: string;
  logisticsProgressLabel: string;
  contactName: string;
  contactPhone: string;
  phoneVisible: boolean;
  contactDialToken: string;
  cargoName: string;
  weightTons: number | undefined;
  vehicleType: string;
  vehicleLength: string;
  loadingTime: string;
  origin: string;
  dest: string;
  originAddress: string;
  destAddress: string;
  distanceKm: number | undefined;
  freightAmount: number | undefined;
  depositText: string;
  shipperPrice: number | undefined;
  shipperHistory: ShipperHistory | undefined;
  remark: string;
  deadlineAt: string;
  deadlineLabel: string;
  deadlineExpired: boolean;
  canAccept: boolean;
  invalidReasonLabel: string;
  invalidRemark: string;
  canSubmitDeal: boolean;
  nextLogisticsAction: string;
  nextLogisticsStep: string;
  driverName: string;
  driverPhone: string;
  selfEntered: boolean;
  isEnterprise: boolean;
  enterpriseName: string;
  pinned: boolean;
  locked: boolean;
  watched: boolean;
  staffNote: string;
  nextContactAt: string;
  dealRejectReason: string;
  greenChannel: boolean;
  /** The raw feedback object; the leads module reads it. */
  leadFeedback: JsonObject | undefined;
  wechatId: string;
  assignedDriver: AssignedDriver | undefined;
}

export interface OrderFollowUp {
  id: number;
  content: string;
  followType: string;
  createdAt: string;
}

/** An approval waiting for a manager. */
export interface ReviewItem {
  id: number;
  orderNo: string;
  statusLabel: string;
  /** "deal" for a deal approval, else a correction ("invalid_source"). */
  reviewType: string;
  employeeName: string;
  shipperName: string;
  summary: string;
  statusUpdatedAt: string;
  invalidReasonLabel: string;
  invalidRemark: string;
}

// ----------------------------------------------------------------- statuses

export const ORDER_STATUS = {
  pendingAccept: 'order_pending_accept',
  following: 'order_following',
  dealPendingReview: 'order_deal_pending_review',
  correctionPendingReview: 'order_invalid_source_pending_review',
} as const;

export const ENDED_STATUSES: readonly string[] = [
  'order_completed',
  'order_cancelled',
  'order_invalid_source',
  'order_timeout_reassigned',
];

export function isEnded(order: Order): boolean {
  return ENDED_STATUSES.includes(order.status);
}

// ------------------------------------------------------------------- stages

export type StageKey = 'lp_inquiry' | 'lp_driver_assigned' | 'lp_loading' | 'lp_in_transit' | 'lp_delivered';

export const STAGES: readonly { key: StageKey; label: string; advance?: string }[] = [
  { key: 'lp_inquiry', label: '找车' },
  { key: 'lp_driver_assigned', label: '已配车', advance: '标记装货' },
  { key: 'lp_loading', label: '装货', advance: '标记发车' },
  { key: 'lp_in_transit', label: '运输', advance: '标记送达' },
  { key: 'lp_delivered', label: '送达' },
];

/** The order's stage key; the backend's matching step still counts as the inquiry. */
export function orderStage(order: Order): string {
  const key = order.logisticsProgress;
  return key === '' || key === 'lp_driver_matching' ? 'lp_inquiry' : key;
}

/** The position of the order's stage among the five steps; 0 for an unknown one. */
export function stageIndex(order: Order): number {
  const stage = orderStage(order);
  const index = STAGES.findIndex((s) => s.key === stage);
  return index < 0 ? 0 : index;
}

/** The label of the button that moves the order to its next stage, when one is offered. */
export function advanceLabel(order: Order): string | undefined {
  // A deal ready to report, or a truck still to find, takes the place of the step.
  if (order.canSubmitDeal || order.nextLogisticsAction === 'assign_driver') return undefined;
  const stage = orderStage(order);
  return STAGES.find((s) => s.key === stage)?.advance;
}

export const CORRECTION_REASONS: readonly { key: string; label: string }[] = [
  { key: 'phone_unreachable', label: '电话打不通' },
  { key: 'empty_number', label: '空号' },
  { key: 'wrong_info', label: '错误信息' },
  { key: 'shipper_found_truck', label: '货主已经找到车了' },
  { key: 'from_info_dept', label: '该信息来源信息部' },
  { key: 'other', label: '其他' },
];

/** Who the employee talks to: the contact, else the shipper, else "货主". */
export function contactDisplayName(order: Order): string {
  return order.contactName || order.shipperName || '货主';
}

// -------------------------------------------------------------- normalisers

function isBlank(value: unknown): boolean {
  return value === undefined || value === null || value === '';
}

function readAssignedDriver(raw: unknown): AssignedDriver | undefined {
  const d = asObject(raw);
  const phone = asText(d?.phone);
  if (!d || phone === '') return undefined;
  return {
    phone,
    name: asText(d.name),
    plate: asText(d.plate),
    tradeChannelLabel: asText(d.tradeChannelLabel),
    onlinePlatformLabel: asText(d.onlinePlatformLabel),
    platformOrderNo: asText(d.platformOrderNo),
    shipperPrice: asOptionalNumber(d.shipperPrice),
    driverPrice: asOptionalNumber(d.driverPrice),
  };
}

function readShipperHistory(raw: unknown): ShipperHistory | undefined {
  const h = asObject(raw);
  if (!h || !Array.isArray(h.samples)) return undefined;
  const samples: number[] = [];
  for (const item of h.samples as unknown[]) {
    const n = asOptionalNumber(item);
    if (n !== undefined) samples.push(n);
  }
  if (samples.length === 0) return undefined;
  const ownDeals: OwnDeal[] = [];
  for (const deal of asObjectList(h.ownDeals)) {
    if (isBlank(deal.earned)) continue;
    ownDeals.push({ orderNo: asText(deal.orderNo), earned: asNumber(deal.earned), at: asText(deal.at) });
  }
  return {
    samples,
    dealCount: Math.max(asNumber(h.dealCount), samples.length),
    earnedMin: isBlank(h.earnedMin) ? Math.min(...samples) : asNumber(h.earnedMin),
    earnedMax: isBlank(h.earnedMax) ? Math.max(...samples) : asNumber(h.earnedMax),
    earnedAvg: asNumber(h.earnedAvg),
    ownDeals,
  };
}

/** One order from a backend object; undefined unless its id is a number above 0. */
export function normalizeOrder(raw: unknown): Order | undefined {
  const o = asObject(raw);
  if (!o) return undefined;
  const id = asNumber(o.id);
  if (!(id > 0)) return undefined;
  const status = asText(o.status);
  const deadlineExpired = asFlag(o.deadlineExpired);
  const freight = o.freightAmount === undefined || o.freightAmount === null ? o.quotedAmount : o.freightAmount;
  const canAccept =
    o.canAccept === undefined || o.canAccept === null
      ? status === ORDER_STATUS.pendingAccept && !deadlineExpired
      : asFlag(o.canAccept);
  return {
    id,
    orderNo: asText(o.orderNo),
    status,
    statusLabel: asText(o.statusLabel) || status,
    shipperName: asText(o.shipperName),
    isReturning: asFlag(o.isReturning),
    logisticsProgress: asText(o.logisticsProgress),
    logisticsProgressLabel: asText(o.logisticsProgressLabel),
    contactName: asText(o.contactName),
    contactPhone: asText(o.contactPhone),
    phoneVisible: asFlag(o.phoneVisible),
    contactDialToken: asText(o.contactDialToken),
    cargoName: asText(o.cargoName),
    weightTons: asOptionalNumber(o.weightTons),
    vehicleType: asText(o.vehicleType),
    vehicleLength: asText(o.vehicleLength),
    loadingTime: asText(o.loadingTime),
    origin: asText(o.origin),
    dest: asText(o.dest),
    originAddress: asText(o.originAddress),
    destAddress: asText(o.destAddress),
    distanceKm: asOptionalNumber(o.distanceKm),
    freightAmount: asOptionalNumber(freight),
    depositText: asText(o.depositText),
    shipperPrice: asOptionalNumber(o.shipperPrice),
    shipperHistory: readShipperHistory(o.shipperHistory),
    remark: asText(o.remark),
    deadlineAt: asText(o.deadlineAt),
    deadlineLabel: asText(o.deadlineLabel),
    deadlineExpired,
    canAccept,
    invalidReasonLabel: asText(o.invalidReasonLabel),
    invalidRemark: asText(o.invalidRemark),
    canSubmitDeal: asFlag(o.canSubmitDeal),
    nextLogisticsAction: asText(o.nextLogisticsAction),
    nextLogisticsStep: asText(o.nextLogisticsStep),
    driverName: asText(o.driverName),
    driverPhone: asText(o.driverPhone),
    selfEntered: asFlag(o.selfEntered),
    isEnterprise: asFlag(o.isEnterprise),
    enterpriseName: asText(o.enterpriseName),
    pinned: asFlag(o.pinned),
    locked: asFlag(o.locked),
    watched: asFlag(o.watched),
    staffNote: asText(o.staffNote),
    nextContactAt: asText(o.nextContactAt),
    dealRejectReason: asText(o.dealRejectReason),
    greenChannel: asFlag(o.greenChannel),
    leadFeedback: asObject(o.leadFeedback),
    wechatId: asText(o.wechatId),
    assignedDriver: readAssignedDriver(o.assignedDriver),
  };
}

/** The orders of a backend list, dropping entries that are no order. */
export function normalizeOrders(raw: unknown): Order[] {
  const out: Order[] = [];
  for (const item of asObjectList(raw)) {
    const order = normalizeOrder(item);
    if (order) out.push(order);
  }
  return out;
}

export function normalizeFollowUps(raw: unknown): OrderFollowUp[] {
  const out: OrderFollowUp[] = [];
  for (const f of asObjectList(raw)) {
    const id = asNumber(f.id);
    if (!(id > 0)) continue;
    out.push({
      id,
      content: asText(f.content),
      followType: asText(f.followType) || 'note',
      createdAt: asText(f.createdAt),
    });
  }
  return out;
}

export function normalizeReviewItems(raw: unknown): ReviewItem[] {
  const out: ReviewItem[] = [];
  for (const r of asObjectList(raw)) {
    const id = asNumber(r.id);
    if (!(id > 0)) continue;
    out.push({
      id,
      orderNo: asText(r.orderNo),
      statusLabel: asText(r.statusLabel),
      reviewType: asText(r.reviewType) || 'invalid_source',
      employeeName: asText(r.employeeName),
      shipperName: asText(r.shipperName),
      summary: asText(r.summary),
      statusUpdatedAt: asText(r.statusUpdatedAt),
      invalidReasonLabel: asText(r.invalidReasonLabel),
      invalidRemark: asText(r.invalidRemark),
    });
  }
  return out;
}
