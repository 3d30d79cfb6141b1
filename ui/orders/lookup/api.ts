import { apiRequest } from '../../frame/api';
import { asObject, asText } from '../../frame/helpers';
import { readLookupState, type LookupState } from './model';

export async function fetchLookup(): Promise<LookupState> {
  return readLookupState(await apiRequest('GET', '/shipper-lookups/current'));
}

/** Asks for a shipper by number; the backend refuses while another request is pending. */
export async function submitLookup(phone: string): Promise<void> {
  await apiRequest('POST', '/shipper-lookups', { body: { phone } });
}

/** Saves the approved lookup's shipper into the address book; answers the backend's message. */
export async function saveLookup(id: number): Promise<string> {
  return asText(asObject(await apiRequest('POST', '/shipper-lookups/save', { body: { id } }))?.message);
}
