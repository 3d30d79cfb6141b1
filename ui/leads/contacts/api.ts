// The address book's backend calls, each answering normalised values.
// Failures arrive as ApiError; callers show errorText with their fallback.
// Every call that touches the employee's own records carries this
// computer's device id; only the list and the colleague lists go without.

import { apiRequest, getDeviceProfile } from '../../frame/api';
import { asNumber, asObject, asText } from '../../frame/helpers';
import type { ContactsQuery, SaveAnswer } from './contacts';
import {
  readColleagues,
  readContactDetail,
  readContact,
  readContacts,
  readFollowUps,
  readRelatedOrders,
  type Colleague,
  type Contact,
  type ContactDetail,
  type ContactFollowUp,
  type RelatedOrder,
} from './model';

async function post(path: string, body: object): Promise<unknown> {
  const { id: deviceId } = await getDeviceProfile();
  return apiRequest('POST', path, { body: { ...body, deviceId } });
}

export async function fetchContacts(query: ContactsQuery): Promise<Contact[]> {
  return readContacts(asObject(await apiRequest('GET', '/contacts', { query }))?.items);
}

export async function fetchContactDetail(id: number): Promise<ContactDetail> {
  return readContactDetail(await post('/contacts/detail', { id }));
}

export interface ContactFields {
  name: string;
  phone: string;
  plate: string;
  note: string;
}

/** A new contact, its fields as typed: the backend decides what it takes. */
export async function createContact(kind: string, fields: ContactFields): Promise<void> {
  await post('/contacts', { kind, ...fields });
}

export async function updateContact(id: number, fields: ContactFields): Promise<SaveAnswer> {
  const answer = asObject(
    await post('/contacts/update', {
      id,
      name: fields.name.trim(),
      phone: fields.phone.trim(),
      plate: fields.plate.trim(),
      note: fields.note.trim(),
    }),
  );
  return { contact: readContact(answer?.item), message: asText(answer?.message), phonePending: answer?.phonePending };
}

export async function setContactWatched(id: number, watched: boolean): Promise<void> {
  await post('/contacts/flags', { id, watched });
}

export async function deleteContact(id: number): Promise<void> {
  await post('/contacts/delete', { id });
}

/** The number to dial, as the backend gives it. */
export async function dialContact(id: number): Promise<string> {
  return asText(asObject(await post('/contacts/dial', { id }))?.phone);
}

export async function cancelPhoneChange(id: number): Promise<void> {
  await post('/contacts/phone-change/cancel', { id });
}

/** Adds a follow-up; answers the contact's follow-ups as they now stand. */
export async function addFollowUp(id: number, content: string): Promise<ContactFollowUp[]> {
  const answer = asObject(await post('/contacts/follow-ups', { id, content: content.trim() }));
  return readFollowUps(answer?.followUps ?? answer?.items);
}

/** Books an appointment; answers its id, 0 when the answer names none. */
export async function bookAppointment(id: number, purpose: string, scheduledAt: string): Promise<number> {
  const answer = asObject(await post('/contacts/appointments', { id, purpose, scheduledAt, note: '' }));
  return asNumber(asObject(answer?.appointment)?.id);
}

export async function cancelAppointment(appointmentId: number): Promise<void> {
  await post('/contacts/appointments/cancel', { appointmentId });
}

export async function fetchRelatedOrders(id: number): Promise<RelatedOrder[]> {
  return readRelatedOrders(asObject(await post('/contacts/related-orders', { id }))?.items);
}

/** Colleagues who may take contacts over; with `inactive` also those who have left. */
export async function fetchAssignees(inactive = false): Promise<Colleague[]> {
  const query = inactive ? { inactive: '1' } : {};
  return readColleagues(asObject(await apiRequest('GET', '/contacts/assignees', { query }))?.items);
}

export async function transferContact(id: number, toEmployeeId: number): Promise<void> {
  await post('/contacts/transfer', { id, toEmployeeId });
}

/** Moves every contact of one colleague to another; answers how many moved. */
export async function transferAllContacts(fromEmployeeId: number, toEmployeeId: number): Promise<number> {
  return asNumber(asObject(await post('/contacts/transfer-all', { fromEmployeeId, toEmployeeId }))?.moved);
}
