import { apiRequest, ApiError, parseErrorText, uploadImageFile } from '../../frame/api';
import { asObject, asText } from '../../frame/helpers';

/** Uploads the payment screenshot and answers its storage key. */
export async function uploadReceipt(file: File): Promise<string> {
  let answer: unknown;
  try {
    answer = await uploadImageFile(file, 'receipt');
  } catch (e) {
    // The host fails an upload with its own "<status>:<message>" text.
    if (typeof e === 'string') {
      const { status, message } = parseErrorText(e);
      throw new ApiError(message, status);
    }
    throw e;
  }
  const key = asText(asObject(answer)?.key);
  // An answer without a key stored nothing the deal could point to.
  if (!key) throw new ApiError('', 0);
  return key;
}

/** Sends the deal for approval; answers the backend's message. */
export async function submitManualDeal(body: Record<string, unknown>): Promise<string> {
  return asText(asObject(await apiRequest('POST', '/manual-deals', { body }))?.message);
}
