// The assignment form ("配车") without React: its state, the check before
// sending, which pictures go up in which order, and the body that assigns
// the driver with their keys.

import { asOptionalNumber, type JsonObject } from '../../frame/helpers';
import type { DriverSeed } from '../detail/types';
import { digitsOf, isMasked, MIN_PHONE_DIGITS } from './reveal';

/** Extra documents, in the order they are shown and uploaded; the key is also the upload purpose. */
export const EXTRA_DOCUMENTS = [
  { key: 'id_card_front', label: '身份证正面', maxFiles: 1 },
  { key: 'id_card_back', label: '身份证反面', maxFiles: 1 },
  { key: 'portrait', label: '司机人像', maxFiles: 6 },
  { key: 'cargo', label: '货源图片', maxFiles: 6 },
  { key: 'road_transport', label: '道路运输证', maxFiles: 1 },
  { key: 'qualification', label: '从业资格证', maxFiles: 1 },
] as const;

export type ExtraDocumentKind = (typeof EXTRA_DOCUMENTS)[number]['key'];

export const TRADE_CHANNELS = [
  { key: 'offline', label: '线下交易' },
  { key: 'online_third', label: '第三方线上' },
] as const;

export type TradeChannel = (typeof TRADE_CHANNELS)[number]['key'];

/** Platforms of an online trade. */
export const PLATFORMS = [
  { key: 'manbang', label: '运满满' },
  { key: 'huolala', label: '货拉拉' },
  { key: 'yidabao', label: '易达宝' },
  { key: 'other', label: '其他' },
] as const;

export type Platform = (typeof PLATFORMS)[number]['key'];

export const FORM_INCOMPLETE_TEXT = '电话、姓名、货主价、司机价要填全';
export const LICENCES_MISSING_TEXT = '行驶证和驾驶证都要上传';

export interface AssignForm {
  phone: string;
  name: string;
  plate: string;
  tradeChannel: TradeChannel;
  platform: Platform;
  platformOther: string;
  platformOrderNo: string;
  /** Prices as typed. */
  shipperPrice: string;
  driverPrice: string;
  vehicleLicense: File | null;
  driverLicense: File | null;
  extras: Partial<Record<ExtraDocumentKind, File[]>>;
}

export function initialAssignForm(seed: DriverSeed | null): AssignForm {
  return {
    phone: seed?.phone ?? '',
    name: seed?.name ?? '',
    plate: seed?.plate ?? '',
    tradeChannel: 'offline',
    platform: 'manbang',
    platformOther: '',
    platformOrderNo: '',
    shipperPrice: '',
    driverPrice: '',
    vehicleLicense: null,
    driverLicense: null,
    extras: {},
  };
}

/** The files a kind keeps of those chosen: the first ones, as many as it takes. */
export function keptFiles(kind: ExtraDocumentKind, chosen: readonly File[]): File[] {
  const max = EXTRA_DOCUMENTS.find((d) => d.key === kind)?.maxFiles ?? 1;
  return chosen.slice(0, max);
}

function price(text: string): number | undefined {
  const n = asOptionalNumber(text);
  return n !== undefined && n > 0 ? n : undefined;
}

/**
 * Why the form cannot be sent yet, or the empty text. A phone still holding
 * the mask of a search result is no number: its leftover digits would
 * assign somebody else.
 */
export function assignFormError(form: AssignForm): string {
  const phoneUsable = !isMasked(form.phone) && digitsOf(form.phone).length >= MIN_PHONE_DIGITS;
  if (
    !phoneUsable ||
    form.name.trim() === '' ||
    price(form.shipperPrice) === undefined ||
    price(form.driverPrice) === undefined
  ) {
    return FORM_INCOMPLETE_TEXT;
  }
  if (!form.vehicleLicense || !form.driverLicense) return LICENCES_MISSING_TEXT;
  return '';
}

export interface PlannedUpload {
  /** The upload purpose: "vehicle_license", "driver_license" or an extra kind. */
  purpose: string;
  file: File;
}

/** Every picture of a checked form, in the order they go up. */
export function uploadPlan(form: AssignForm): PlannedUpload[] {
  const plan: PlannedUpload[] = [];
  if (form.vehicleLicense) plan.push({ purpose: 'vehicle_license', file: form.vehicleLicense });
  if (form.driverLicense) plan.push({ purpose: 'driver_license', file: form.driverLicense });
  for (const { key } of EXTRA_DOCUMENTS) {
    for (const file of form.extras[key] ?? []) plan.push({ purpose: key, file });
  }
  return plan;
}

export interface UploadedPicture {
  purpose: string;
  key: string;
}

/**
 * The POST /orders/{id}/assign-driver body of a checked form and its uploaded
 * pictures. The kinds that take several pictures send a list even for one;
 * the others send the key itself. Platform fields stay empty unless the
 * trade went through an online platform, so a platform chosen and then
 * abandoned is not sent.
 */
export function assignBody(form: AssignForm, uploaded: readonly UploadedPicture[]): JsonObject {
  const keysOf = (purpose: string) => uploaded.filter((u) => u.purpose === purpose).map((u) => u.key);
  const extraImages: JsonObject = {};
  for (const { key, maxFiles } of EXTRA_DOCUMENTS) {
    const keys = keysOf(key);
    if (keys.length === 0) continue;
    extraImages[key] = maxFiles > 1 ? keys : keys[0];
  }
  const online = form.tradeChannel === 'online_third';
  return {
    phone: digitsOf(form.phone),
    name: form.name.trim(),
    plate: form.plate.trim(),
    vehicleLicenseUrl: keysOf('vehicle_license')[0] ?? '',
    driverLicenseUrl: keysOf('driver_license')[0] ?? '',
    extraImages,
    source: 'manual',
    tradeChannel: form.tradeChannel,
    onlinePlatform: online ? form.platform : '',
    onlinePlatformOther: online && form.platform === 'other' ? form.platformOther.trim() : '',
    platformOrderNo: online ? form.platformOrderNo.trim() : '',
    shipperPrice: price(form.shipperPrice) ?? 0,
    driverPrice: price(form.driverPrice) ?? 0,
  };
}
