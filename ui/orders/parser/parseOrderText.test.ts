import { describe, expect, it } from 'vitest';

import { PARSE_CASES, type ParsedFields, TODAY } from './parse.cases';
import { parseOrderText } from './parseOrderText';

// The parser reads no clock: every row holds under both machine zones.

const BLANK: ParsedFields = {
  name: '',
  phone: '',
  origin: '',
  dest: '',
  cargo: '',
  weight: '',
  vehicle: '',
  length: '',
  time: '',
  freight: '',
  remark: '',
  missed: '',
};

describe('parseOrderText', () => {
  it.each(PARSE_CASES)('$name', ({ text, expected }) => {
    const { summary, isEmpty, ...fields } = parseOrderText(text, TODAY);
    const { isEmpty: expectedEmpty = false, ...expectedFields } = expected;
    expect({ ...fields, isEmpty }).toEqual({ ...BLANK, ...expectedFields, isEmpty: expectedEmpty });
    expect(summary === '').toBe(expectedEmpty);
  });

  it.each([
    [
      'every part, in order',
      '货主李四，电话13900001111，从杭州发往成都，普货32吨，9.6米厢货，后天装，运费12000，备注要雨布',
      '李四、13900001111、杭州→成都、普货、32吨、厢货、9.6米、2026-05-08、运费12000、备注要雨布',
    ],
    ['origin only', '明天装货，上海到广州', '上海到广州→?、2026-05-07'],
    ['destination only', '卸货地：广州', '?→广州'],
    ['a name alone', '好的', '好的'],
    ['leftovers are not in it', '收到👌', ''],
  ])('summary: %s', (_name, text, summary) => {
    expect(parseOrderText(text, TODAY).summary).toBe(summary);
  });

  it('reads a month-day against the today it is given', () => {
    expect(parseOrderText('时间：5月3号', '2026-05-03').time).toBe('2026-05-03');
    expect(parseOrderText('时间：5月3号', '2026-05-04').time).toBe('2027-05-03');
  });
});
