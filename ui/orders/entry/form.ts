// The self-entered order form as data: the sample texts, the form filled from
// a parse, the banner that says what was recognised, and the request body.
// No React here, so the dialog stays a thin shell over these.

import { phoneDigits } from '../../frame/helpers';
import type { SelfOrderBody } from '../api';
import { freightFieldText, type OrderParse, weightFieldText } from '../parser';

export interface EntryForm {
  contactName: string;
  contactPhone: string;
  origin: string;
  dest: string;
  cargoName: string;
  weight: string;
  vehicleType: string;
  vehicleLength: string;
  loadingTime: string;
  freight: string;
  remark: string;
}

export const EMPTY_FORM: EntryForm = {
  contactName: '',
  contactPhone: '',
  origin: '',
  dest: '',
  cargoName: '',
  weight: '',
  vehicleType: '',
  vehicleLength: '',
  loadingTime: '',
  freight: '',
  remark: '',
};

/** The form's inputs in the order shown (two columns); "备注" follows as a text area. */
export const FORM_INPUTS: readonly { key: Exclude<keyof EntryForm, 'remark'>; label: string }[] = [
  { key: 'contactName', label: '联系人' },
  { key: 'contactPhone', label: '电话' },
  { key: 'origin', label: '出发地' },
  { key: 'dest', label: '目的地' },
  { key: 'cargoName', label: '货物' },
  { key: 'weight', label: '吨数' },
  { key: 'vehicleType', label: '车型' },
  { key: 'vehicleLength', label: '车长' },
  { key: 'loadingTime', label: '装货时间' },
  { key: 'freight', label: '运费' },
];

/** One sample per way people write a load: spaced words, speech, slashes, one label a line. */
export const ENTRY_TEMPLATES: readonly { label: string; text: string }[] = [
  { label: '空格', text: '张三 13800138000 上海到广州 钢材 20吨 13米高栏 明天上午 运费8000' },
  {
    label: '口语',
    text: '货主李四，电话13900001111，从杭州发往成都，普货32吨，9.6米厢货，后天装，运费12000，备注要雨布',
  },
  { label: '斜杠', text: '王五/18612345678/北京-天津/设备/5吨/4.2米平板/今天/3000元' },
  {
    label: '分行',
    text: [
      '货主：张三',
      '电话：13800138000',
      '装货地：上海',
      '卸货地：广州',
      '货物：钢材',
      '吨位：20吨',
      '车型：高栏',
      '车长：13米',
      '装货时间：明天上午',
      '运费：8000',
      '备注：要雨布',
    ].join('\n'),
  },
];

export const NOTHING_RECOGNISED = '没认出内容。可以按模板写，也可以直接说姓名、电话和从哪到哪。';
export const REQUIRED_MISSING = '联系人、电话、出发地、目的地要填全';
export const ENTRY_FAILED = '录入失败';
/** The backend's own words for a weight or a freight it cannot take; the form says them first. */
export const BAD_WEIGHT = '吨数不对';
export const BAD_FREIGHT = '运费不对';

const MIN_PHONE_DIGITS = 7;

/** Every field from the parse, empty ones included: a second paste must not keep the first one's leftovers. */
export function formFromParse(parse: OrderParse): EntryForm {
  return {
    contactName: parse.name,
    contactPhone: parse.phone,
    origin: parse.origin,
    dest: parse.dest,
    cargoName: parse.cargo,
    weight: parse.weight,
    vehicleType: parse.vehicle,
    vehicleLength: parse.length,
    loadingTime: parse.time,
    freight: parse.freight,
    remark: parse.remark,
  };
}

export function filledBanner(parse: OrderParse): string {
  const leftovers = parse.missed ? `没放进格子的：${parse.missed}` : '';
  return `已填入${parse.summary}。请再核对下面的格子。${leftovers}`;
}

/** Whether the four things a driver search cannot do without are missing. */
function missingRequired(form: EntryForm): boolean {
  return (
    form.contactName.trim() === '' ||
    phoneDigits(form.contactPhone).length < MIN_PHONE_DIGITS ||
    form.origin.trim() === '' ||
    form.dest.trim() === ''
  );
}

/**
 * A typed figure as a number: undefined when blank, null when it does not
 * read, or reads to more than a number can hold (JSON would carry it as null).
 */
function figure(read: (text: string) => string | undefined, text: string): number | null | undefined {
  const found = read(text);
  if (found === '') return undefined;
  const value = found === undefined ? Number.NaN : Number(found);
  return Number.isFinite(value) ? value : null;
}

/**
 * The request body of the form, or the error to show instead of sending it.
 * Weight and freight are read the way a pasted message is read ("20吨",
 * "1.2万", "8,000元"); one that still does not read is refused here by its
 * field's name, never sent as nothing.
 */
export function readSelfOrder(form: EntryForm): { body: SelfOrderBody } | { error: string } {
  if (missingRequired(form)) return { error: REQUIRED_MISSING };
  const weightTons = figure(weightFieldText, form.weight);
  if (weightTons === null) return { error: BAD_WEIGHT };
  const freightAmount = figure(freightFieldText, form.freight);
  if (freightAmount === null) return { error: BAD_FREIGHT };

  const body: SelfOrderBody = {
    contactName: form.contactName.trim(),
    contactPhone: phoneDigits(form.contactPhone),
    origin: form.origin.trim(),
    dest: form.dest.trim(),
    cargoName: form.cargoName.trim(),
    vehicleType: form.vehicleType.trim(),
    vehicleLength: form.vehicleLength.trim(),
    loadingTime: form.loadingTime.trim(),
    remark: form.remark.trim(),
  };
  if (weightTons !== undefined) body.weightTons = weightTons;
  if (freightAmount !== undefined) body.freightAmount = freightAmount;
  return { body };
}
