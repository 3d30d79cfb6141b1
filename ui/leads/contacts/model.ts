// The address book as the interface reads it: contacts, their follow-ups,
// appointments and pending number change, related orders and colleagues.
// Every field goes through the shared coercions with its fallback.

import { asFlag, asNumber, asObject, asObjectList, asText } from '../../frame/helpers';

/** The two kinds of contact: shippers and drivers. */
export type ContactKind = 'owner' | 'driver';

export const KIND_LABELS: Record<ContactKind, string> = { owner: '货主', driver: '司机' };

export interface Contact {
  id: number;
  /** `owner` or `driver` as the backend says; anything else shows as a shipper would. */
  kind: string;
  /** As stored: the edit form is filled from it, so an empty name stays empty here (see `contactName`). */
  name: string;
  phone: string;
  phoneMasked: string;
  plate: string;
  note: string;
  ownerEmployeeId: number;
  ownerName: string;
  intakeLabel: string;
  lastFollowAt: string;
  followStale: boolean;
  phonePending: boolean;
  originName: string;
  watched: boolean;
  pinned: boolean;
}

export interface ContactFollowUp {
  id: number;
  content: string;
  createdAt: string;
}

export interface ContactAppointment {
  id: number;
  purpose: string;
  purposeLabel: string;
  scheduledAt: string;
  note: string;
}

export type PhoneChangeStatus = 'pending' | 'rejected';

export interface PhoneChange {
  status: PhoneChangeStatus;
  oldPhone: string;
  newPhone: string;
  reviewNote: string;
}

export interface RelatedOrder {
  id: number;
  orderNo: string;
  statusLabel: string;
  origin: string;
  dest: string;
  shipperName: string;
}

export interface Colleague {
  id: number;
  name: string;
}

const SELF_ENTERED = '自己录入';

/** One contact; none when the value is not an object or its id is not above 0. */
export function readContact(value: unknown): Contact | undefined {
  const item = asObject(value);
  const id = asNumber(item?.id);
  if (!item || !(id > 0)) return undefined;
  return {
    id,
    kind: asText(item.kind),
    name: asText(item.name),
    phone: asText(item.phone),
    phoneMasked: asText(item.phoneMasked),
    plate: asText(item.plate),
    note: asText(item.note),
    ownerEmployeeId: asNumber(item.ownerEmployeeId),
    ownerName: asText(item.ownerName),
    intakeLabel: asText(item.intakeLabel) || SELF_ENTERED,
    lastFollowAt: asText(item.lastFollowAt),
    followStale: asFlag(item.followStale),
    phonePending: asFlag(item.phonePending),
    originName: asText(item.originName),
    watched: asFlag(item.watched),
    pinned: asFlag(item.pinned),
  };
}

/** The contacts of a list answer's items; an absent list reads as none. */
export function readContacts(items: unknown): Contact[] {
  return asObjectList(items)
    .map(readContact)
    .filter((c): c is Contact => c !== undefined);
}

/** A contact's name as shown: "未命名" for an empty one. */
export function contactName(contact: Pick<Contact, 'name'>): string {
  return contact.name || '未命名';
}

/** Follow-ups in the backend's order. */
export function readFollowUps(items: unknown): ContactFollowUp[] {
  return asObjectList(items).map((item) => ({
    id: asNumber(item.id),
    content: asText(item.content),
    createdAt: asText(item.createdAt),
  }));
}

// Keyed by the backend's text: a Map answers "constructor" with nothing.
const PURPOSE_LABELS: ReadonlyMap<string, string> = new Map([['talk', '预约沟通'], ['ship', '预约发货'], ['depart', '预约出车']]);

/** The label of an appointment purpose: the three known ones, any other key as itself, none "预约". */
export function purposeLabel(purpose: string): string {
  return PURPOSE_LABELS.get(purpose) ?? (purpose || '预约');
}

/** The purpose buttons of a list kind, in order. */
export function purposesFor(kind: ContactKind): string[] {
  return kind === 'driver' ? ['talk', 'depart'] : ['talk', 'ship'];
}

export function readAppointments(items: unknown): ContactAppointment[] {
  return asObjectList(items).map((item) => {
    const purpose = asText(item.purpose);
    return {
      id: asNumber(item.id),
      purpose,
      purposeLabel: asText(item.purposeLabel) || purposeLabel(purpose),
      scheduledAt: asText(item.scheduledAt),
      note: asText(item.note),
    };
  });
}

/** A number change still to show: pending or rejected; none otherwise. */
export function readPhoneChange(value: unknown): PhoneChange | undefined {
  const change = asObject(value);
  const status = asText(change?.status);
  if (!change || (status !== 'pending' && status !== 'rejected')) return undefined;
  return {
    status,
    oldPhone: asText(change.oldPhone),
    newPhone: asText(change.newPhone),
    reviewNote: asText(change.reviewNote),
  };
}

export function readRelatedOrders(items: unknown): RelatedOrder[] {
  const out: RelatedOrder[] = [];
  for (const item of asObjectList(items)) {
    const id = asNumber(item.id);
    if (!(id > 0)) continue;
    out.push({
      id,
      orderNo: asText(item.orderNo),
      statusLabel: asText(item.statusLabel),
      origin: asText(item.origin),
      dest: asText(item.dest),
      shipperName: asText(item.shipperName),
    });
  }
  return out;
}

/** Colleagues with an id above 0; a nameless one reads "同事 #" and the id. */
export function readColleagues(items: unknown): Colleague[] {
  const out: Colleague[] = [];
  for (const item of asObjectList(items)) {
    const id = asNumber(item.id);
    if (id > 0) out.push({ id, name: asText(item.name) || `同事 #${id}` });
  }
  return out;
}

/** What opening a contact brings: the contact itself and what hangs off it. */
export interface ContactDetail {
  contact?: Contact;
  phoneChange?: PhoneChange;
  followUps: ContactFollowUp[];
  appointments: ContactAppointment[];
}

export function readContactDetail(answer: unknown): ContactDetail {
  const a = asObject(answer);
  return {
    contact: readContact(a?.item),
    phoneChange: readPhoneChange(a?.phoneChange),
    followUps: readFollowUps(a?.followUps),
    appointments: readAppointments(a?.appointments),
  };
}
