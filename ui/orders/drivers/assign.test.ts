import { describe, expect, it } from 'vitest';
import {
  assignBody,
  assignFormError,
  FORM_INCOMPLETE_TEXT,
  initialAssignForm,
  keptFiles,
  LICENCES_MISSING_TEXT,
  uploadPlan,
  type AssignForm,
  type UploadedPicture,
} from './assign';

// Pure form rules: no clock, no host.

const picture = (name: string) => new File([name], name, { type: 'image/png' });

function filled(fields: Partial<AssignForm> = {}): AssignForm {
  return {
    ...initialAssignForm({ phone: '138-0013-8000', name: ' 张三 ', plate: ' 苏E·3K721 ' }),
    shipperPrice: '2600',
    driverPrice: '2300',
    vehicleLicense: picture('vl.png'),
    driverLicense: picture('dl.png'),
    ...fields,
  };
}

describe('submit check', () => {
  it.each<[string, Partial<AssignForm>, string]>([
    ['a complete form', {}, ''],
    ['decimal prices with blanks', { shipperPrice: ' 2600.5 ', driverPrice: '0.5' }, ''],
    ['six digits', { phone: '138001' }, FORM_INCOMPLETE_TEXT],
    ['a masked phone, seven digits left', { phone: '138****8000' }, FORM_INCOMPLETE_TEXT],
    ['a blank name', { name: '  ' }, FORM_INCOMPLETE_TEXT],
    ['driver price 0', { driverPrice: '0' }, FORM_INCOMPLETE_TEXT],
    ['driver price as text', { driverPrice: '两千' }, FORM_INCOMPLETE_TEXT],
    ['negative shipper price', { shipperPrice: '-5' }, FORM_INCOMPLETE_TEXT],
    ['empty shipper price', { shipperPrice: '' }, FORM_INCOMPLETE_TEXT],
    ['only the vehicle licence', { driverLicense: null }, LICENCES_MISSING_TEXT],
    ['only the driver licence', { vehicleLicense: null }, LICENCES_MISSING_TEXT],
    ['no licence and no phone: the fields come first', { phone: '', vehicleLicense: null }, FORM_INCOMPLETE_TEXT],
  ])('%s', (_name, fields, text) => {
    expect(assignFormError(filled(fields))).toBe(text);
  });
});

describe('pictures', () => {
  it('keeps the first six of eight portraits and the first of two identity-card fronts', () => {
    const eight = Array.from({ length: 8 }, (_, i) => picture(`p${i}.png`));
    expect(keptFiles('portrait', eight).map((f) => f.name)).toEqual([
      'p0.png',
      'p1.png',
      'p2.png',
      'p3.png',
      'p4.png',
      'p5.png',
    ]);
    expect(keptFiles('id_card_front', eight.slice(0, 2)).map((f) => f.name)).toEqual(['p0.png']);
  });

  it('uploads the licences first, then the extra kinds in their order, whatever order they were chosen in', () => {
    const form = filled({
      extras: {
        qualification: [picture('q.png')],
        cargo: [picture('c1.png'), picture('c2.png')],
        id_card_front: [picture('f.png')],
      },
    });
    expect(uploadPlan(form).map((u) => `${u.purpose}:${u.file.name}`)).toEqual([
      'vehicle_license:vl.png',
      'driver_license:dl.png',
      'id_card_front:f.png',
      'cargo:c1.png',
      'cargo:c2.png',
      'qualification:q.png',
    ]);
  });
});

describe('assignment body', () => {
  const LICENCES: UploadedPicture[] = [
    { purpose: 'vehicle_license', key: 'k-vl' },
    { purpose: 'driver_license', key: 'k-dl' },
  ];

  it('sends digits, trimmed texts, numbers, the licence keys and a list or a key per kind', () => {
    const body = assignBody(filled(), [
      ...LICENCES,
      { purpose: 'id_card_front', key: 'k-f' },
      { purpose: 'portrait', key: 'k-p1' },
      ...['k-c1', 'k-c2'].map((key) => ({ purpose: 'cargo', key })),
    ]);
    expect(body).toEqual({
      phone: '13800138000',
      name: '张三',
      plate: '苏E·3K721',
      vehicleLicenseUrl: 'k-vl',
      driverLicenseUrl: 'k-dl',
      extraImages: { id_card_front: 'k-f', portrait: ['k-p1'], cargo: ['k-c1', 'k-c2'] },
      source: 'manual',
      tradeChannel: 'offline',
      onlinePlatform: '',
      onlinePlatformOther: '',
      platformOrderNo: '',
      shipperPrice: 2600,
      driverPrice: 2300,
    });
  });

  it.each<[string, Partial<AssignForm>, Record<string, string>]>([
    [
      'offline drops a platform chosen before',
      { tradeChannel: 'offline', platform: 'other', platformOther: '快狗', platformOrderNo: 'P1' },
      { onlinePlatform: '', onlinePlatformOther: '', platformOrderNo: '' },
    ],
    [
      'online on a named platform drops the other name',
      { tradeChannel: 'online_third', platform: 'huolala', platformOther: '快狗', platformOrderNo: ' P1 ' },
      { onlinePlatform: 'huolala', onlinePlatformOther: '', platformOrderNo: 'P1' },
    ],
    [
      'online on another platform sends its trimmed name',
      { tradeChannel: 'online_third', platform: 'other', platformOther: ' 快狗 ', platformOrderNo: '' },
      { onlinePlatform: 'other', onlinePlatformOther: '快狗', platformOrderNo: '' },
    ],
  ])('%s', (_name, fields, expected) => {
    expect(assignBody(filled(fields), LICENCES)).toMatchObject({ ...expected, tradeChannel: fields.tradeChannel });
  });
});
