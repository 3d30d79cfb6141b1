// Chat messages as employees paste them, with the fields the parser must read
// from each, worked out by hand from the parsing rules. Shared by the parser's
// table test and its benchmark (bench/parts/parser.mjs), which times these
// same texts.
//
// `expected` lists the non-empty fields; every field it leaves out must come
// back empty. All relative dates count from TODAY.

import type { OrderParse } from './parseOrderText';

/** A Wednesday. */
export const TODAY = '2026-05-06';

export type ParsedFields = Omit<OrderParse, 'summary' | 'isEmpty'>;

export interface ParseCase {
  name: string;
  text: string;
  expected: Partial<ParsedFields> & { isEmpty?: boolean };
}

export const PARSE_CASES: ParseCase[] = [
  // The dialog's templates.
  {
    name: 'template 空格',
    text: '张三 13800138000 上海到广州 钢材 20吨 13米高栏 明天上午 运费8000',
    expected: {
      name: '张三',
      phone: '13800138000',
      origin: '上海',
      dest: '广州',
      cargo: '钢材',
      weight: '20',
      vehicle: '高栏',
      length: '13',
      time: '2026-05-07',
      freight: '8000',
    },
  },
  {
    name: 'template 口语',
    text: '货主李四，电话13900001111，从杭州发往成都，普货32吨，9.6米厢货，后天装，运费12000，备注要雨布',
    expected: {
      name: '李四',
      phone: '13900001111',
      origin: '杭州',
      dest: '成都',
      cargo: '普货',
      weight: '32',
      vehicle: '厢货',
      length: '9.6',
      time: '2026-05-08',
      freight: '12000',
      remark: '要雨布',
    },
  },
  {
    name: 'template 斜杠',
    text: '王五/18612345678/北京-天津/设备/5吨/4.2米平板/今天/3000元',
    expected: {
      name: '王五',
      phone: '18612345678',
      origin: '北京',
      dest: '天津',
      cargo: '设备',
      weight: '5',
      vehicle: '平板',
      length: '4.2',
      time: '2026-05-06',
      freight: '3000',
    },
  },
  {
    name: 'template 分行',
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
    expected: {
      name: '张三',
      phone: '13800138000',
      origin: '上海',
      dest: '广州',
      cargo: '钢材',
      weight: '20',
      vehicle: '高栏',
      length: '13',
      time: '2026-05-07',
      freight: '8000',
      remark: '要雨布',
    },
  },

  // Labelled lines.
  {
    name: 'labelled lines with CRLF, a landline and a month-day already past',
    text: '装货：河北唐山\r\n吨位：32吨\r\n车长：13米 高低板\r\n时间：5月3号\r\n电话：0315-2345678',
    // 高低板 shares the length's line, so it never reaches the free text: no vehicle.
    expected: { phone: '03152345678', origin: '河北唐山', weight: '32', length: '13', time: '2027-05-03' },
  },
  {
    name: 'labelled lines: ASCII colon, spaces around it, a spaced phone, 9米6, 明早',
    text: [
      '【货源】',
      '货主：鲁丰农产品',
      '联系电话 : 138 6666 7777',
      '装货地：山东寿光',
      '卸货地：北京新发地',
      '货物：蔬菜',
      '重量：18吨',
      '车长：9米6',
      '车型：冷藏车',
      '装车时间：明早6点',
      '运价：6500元',
      '要求：带温控记录',
    ].join('\r\n'),
    expected: {
      name: '鲁丰农产品',
      phone: '13866667777',
      origin: '山东寿光',
      dest: '北京新发地',
      cargo: '蔬菜',
      weight: '18',
      vehicle: '冷藏车',
      length: '9.6',
      time: '2026-05-07',
      freight: '6500',
      remark: '带温控记录',
      missed: '【货源】',
    },
  },
  {
    name: 'labelled phone line with two numbers keeps the first',
    text: '电话：13800138000 13900139000',
    expected: { phone: '13800138000' },
  },
  {
    name: 'labelled phone written 138-0013-8000',
    text: '联系人：孙七\n电话：138-0013-8000\n出发地：江苏苏州\n到达地：广东东莞',
    expected: { name: '孙七', phone: '13800138000', origin: '江苏苏州', dest: '广东东莞' },
  },
  {
    name: 'labelled freight in ten thousands',
    text: '起点：宁波\n终点：西安\n运费：1.2万',
    expected: { origin: '宁波', dest: '西安', freight: '12000' },
  },
  {
    name: 'labelled freight with a thousands separator, labelled mobile with +86 and spaces',
    text: '起点：宁波\n终点：西安\n运费：8，000元\n电话：+86 138 0013 8000\n装货时间：2026年5月3日',
    // 8000 yuan, not 8; the eleven digits without the country code; the year as written, not next year's 5月3日.
    expected: { phone: '13800138000', origin: '宁波', dest: '西安', time: '2026-05-03', freight: '8000' },
  },
  {
    name: 'labelled weight without digits',
    text: '吨位：二十吨',
    expected: { isEmpty: true },
  },
  {
    name: 'two labels on one line',
    text: '货主：张三 电话：13800138000',
    // The first label takes the whole line, the phone included.
    expected: { name: '张三 电话：13800138000' },
  },

  // Spoken and mixed free text.
  {
    name: 'group post with 【】, →, 6米8 and an emoji',
    text: '【整车】山东临沂→浙江义乌 纸箱8吨 6米8厢车 今晚装 价格3200 王经理13912345678 🙏',
    // "厢车" is no truck word, so the first free word takes the name and 王经理 is left over.
    expected: {
      name: '厢车',
      phone: '13912345678',
      origin: '山东临沂',
      dest: '浙江义乌',
      cargo: '纸箱',
      weight: '8',
      length: '6.8',
      time: '2026-05-06',
      freight: '3200',
      missed: '【整车】 王经理 🙏',
    },
  },
  {
    name: '+86 mobile and 明早',
    text: '+8613912345678 赵师傅 明早装 临沂到上海 蔬菜25吨',
    expected: {
      name: '赵师傅',
      phone: '13912345678',
      origin: '临沂',
      dest: '上海',
      cargo: '蔬菜',
      weight: '25',
      time: '2026-05-07',
    },
  },
  {
    name: 'two mobiles after 电话: the second disappears',
    text: '电话13800138000 13900139000 上海到苏州',
    expected: { phone: '13800138000', origin: '上海', dest: '苏州' },
  },
  {
    name: 'free landline after 电话',
    text: '唐山到天津 卷钢31吨 高低板 电话0315-2345678',
    expected: { phone: '03152345678', origin: '唐山', dest: '天津', cargo: '卷钢', weight: '31', vehicle: '高低板' },
  },
  {
    name: '8000元/车',
    text: '济南到郑州 钢材30吨 8000元/车 13米高栏 刘总18654321098',
    // The "车" of "元/车" is left over.
    expected: {
      name: '刘总',
      phone: '18654321098',
      origin: '济南',
      dest: '郑州',
      cargo: '钢材',
      weight: '30',
      vehicle: '高栏',
      length: '13',
      freight: '8000',
      missed: '车',
    },
  },
  {
    name: '运费8,000 with an ASCII thousands separator',
    text: '张三 13800138000 上海到广州 钢材 20吨 运费8,000',
    expected: {
      name: '张三',
      phone: '13800138000',
      origin: '上海',
      dest: '广州',
      cargo: '钢材',
      weight: '20',
      freight: '8000',
    },
  },
  {
    name: '8，000元 with a full-width thousands separator',
    text: '货主王姐，电话13611112222，苏州到杭州，纸箱6吨，8，000元',
    // The full-width comma between digit groups belongs to the number, not to the clauses.
    expected: { name: '王姐', phone: '13611112222', origin: '苏州', dest: '杭州', cargo: '纸箱', weight: '6', freight: '8000' },
  },
  {
    name: '电话 then a mobile written in groups',
    text: '刘总 电话 138 0013 8000 济南到郑州 钢材30吨',
    expected: { name: '刘总', phone: '13800138000', origin: '济南', dest: '郑州', cargo: '钢材', weight: '30' },
  },
  {
    name: 'mobile with +86 written in groups',
    text: '+86 138 0013 8000 赵师傅 临沂到上海 蔬菜25吨',
    expected: { name: '赵师傅', phone: '13800138000', origin: '临沂', dest: '上海', cargo: '蔬菜', weight: '25' },
  },
  {
    name: 'grouped mobile after 电话 wins over a later one',
    text: '上海到苏州 电话 138 0013 8000 13900139000',
    expected: { phone: '13800138000', origin: '上海', dest: '苏州' },
  },
  {
    name: '3000块钱',
    text: '明天 合肥到南京 家具5吨 4.2米厢式 3000块钱 13705511234',
    expected: {
      phone: '13705511234',
      origin: '合肥',
      dest: '南京',
      cargo: '家具',
      weight: '5',
      vehicle: '厢式',
      length: '4.2',
      time: '2026-05-07',
      freight: '3000',
    },
  },
  {
    name: '价格…块钱 after a label',
    text: '价格3000块钱 盐城到无锡 化工 10吨',
    // After a label only "元" or "块" belongs to the price: "钱" is left over.
    expected: { origin: '盐城', dest: '无锡', cargo: '化工', weight: '10', freight: '3000', missed: '钱' },
  },
  {
    name: '运费1.2万, 17米5 and 下周一',
    text: '货主陈老板 电话13588889999 宁波到西安 卷钢33吨 17米5 运费1.2万 下周一装',
    expected: {
      name: '陈老板',
      phone: '13588889999',
      origin: '宁波',
      dest: '西安',
      cargo: '卷钢',
      weight: '33',
      length: '17.5',
      time: '2026-05-11',
      freight: '12000',
    },
  },
  {
    name: '1.5万元 without a label',
    text: '太原到石家庄 煤炭 34吨 1.5万元',
    expected: { origin: '太原', dest: '石家庄', cargo: '煤炭', weight: '34', freight: '15000' },
  },
  {
    name: '9.6米 followed by a count',
    text: '9.6米 2台 厢货 从苏州发到长沙 服装 周五装',
    expected: {
      origin: '苏州',
      dest: '长沙',
      cargo: '服装',
      vehicle: '厢货',
      length: '9.6',
      time: '2026-05-08',
      missed: '2台',
    },
  },
  {
    name: '13米 followed by an hour',
    text: '13米 12点装 临沂至杭州 板材',
    expected: { origin: '临沂', dest: '杭州', cargo: '板材', length: '13', missed: '12点装' },
  },
  {
    name: '车长9米6 inline',
    text: '车长9米6 高栏 成都到重庆 建材 28吨 明天',
    expected: {
      origin: '成都',
      dest: '重庆',
      cargo: '建材',
      weight: '28',
      vehicle: '高栏',
      length: '9.6',
      time: '2026-05-07',
    },
  },
  {
    name: 'full-width punctuation, emoji, 电话：',
    text: '🚚🚚急！！昆明→贵阳，瓷砖28吨，要高栏13米，运费4500，电话：18788889999🙏',
    expected: {
      phone: '18788889999',
      origin: '昆明',
      dest: '贵阳',
      cargo: '瓷砖',
      weight: '28',
      vehicle: '高栏',
      length: '13',
      freight: '4500',
      missed: '🚚🚚急！！ 🙏',
    },
  },
  {
    name: '老客户…微信说了 and 6米8',
    text: '老客户周姐微信说了 明天 嘉兴到合肥 百货 6米8 高栏 2800块',
    expected: {
      name: '周姐',
      origin: '嘉兴',
      dest: '合肥',
      cargo: '百货',
      vehicle: '高栏',
      length: '6.8',
      time: '2026-05-07',
      freight: '2800',
    },
  },
  {
    name: '帮我记一下 and wishes becoming the remark',
    text: '帮我记一下 老马 13912340000 徐州到上海 水泥 32吨 需押车 要雨布',
    expected: {
      name: '老马',
      phone: '13912340000',
      origin: '徐州',
      dest: '上海',
      cargo: '水泥',
      weight: '32',
      remark: '需押车要雨布',
    },
  },
  {
    name: '冷藏车 wins over 高栏 by list order',
    text: '王姐 13611112222 冷藏车高栏都行 广州到武汉 冻品15吨',
    expected: {
      name: '王姐',
      phone: '13611112222',
      origin: '广州',
      dest: '武汉',
      cargo: '冻品',
      weight: '15',
      vehicle: '冷藏',
      missed: '高栏都行',
    },
  },
  {
    name: 'route with —',
    text: '苏州—杭州 纸品 8吨',
    expected: { origin: '苏州', dest: '杭州', cargo: '纸品', weight: '8' },
  },
  {
    name: 'route with ——',
    text: '上海——广州 钢材 20吨',
    // A place must follow the first dash at once: no route.
    expected: { cargo: '钢材', weight: '20', missed: '上海——广州' },
  },
  {
    name: 'inline 装车时间',
    text: '郑州到长沙 装车时间：后天上午 粮食30吨',
    expected: { origin: '郑州', dest: '长沙', cargo: '粮食', weight: '30', time: '2026-05-08' },
  },
  {
    name: '装货 taking the next clause',
    text: '明天装货，上海到广州',
    // The origin label 装货 takes the whole route as its place.
    expected: { origin: '上海到广州', time: '2026-05-07' },
  },
  {
    name: '说明天 read as the label 说明',
    text: '王总说明天从常州发一批塑料粒子到佛山 大概25吨 要17米5的平板',
    // "说明" is a remark label, so the rest of that clause becomes the remark.
    expected: { name: '王总', weight: '25', vehicle: '平板', length: '17.5', remark: '天从常州发一批塑料粒子到佛山' },
  },

  // Dates in free text.
  {
    name: '下周日',
    text: '下周日 郑州到西安 化肥 32吨 13米高栏',
    expected: {
      origin: '郑州',
      dest: '西安',
      cargo: '化肥',
      weight: '32',
      vehicle: '高栏',
      length: '13',
      time: '2026-05-17',
    },
  },
  {
    name: '2026.5.3',
    text: '2026.5.3 天津→沈阳 机械 12吨 高栏',
    expected: { origin: '天津', dest: '沈阳', cargo: '机械', weight: '12', vehicle: '高栏', time: '2026-05-03' },
  },
  {
    name: '2026/5/3 survives the slashes',
    text: '2026/5/3 装 青岛到济南 饮料 10吨',
    expected: { origin: '青岛', dest: '济南', cargo: '饮料', weight: '10', time: '2026-05-03' },
  },
  {
    name: 'slashed text with a slashed date',
    text: '孙总/2026/5/20/南通-合肥/木材/25吨',
    expected: { name: '孙总', origin: '南通', dest: '合肥', cargo: '木材', weight: '25', time: '2026-05-20' },
  },
  {
    name: '2026年5月3日 keeps its year',
    text: '2026年5月3日装 天津→沈阳 机械 12吨 高栏',
    // A month-day of this year already past would be next year's; a written year stays.
    expected: { origin: '天津', dest: '沈阳', cargo: '机械', weight: '12', vehicle: '高栏', time: '2026-05-03' },
  },
  {
    name: 'time of day alone gives no date',
    text: '上午 无锡到常州 配件 3吨',
    expected: { origin: '无锡', dest: '常州', cargo: '配件', weight: '3' },
  },

  // Texts meaning nothing.
  { name: 'empty text', text: '', expected: { isEmpty: true } },
  { name: 'blank lines', text: ' \r\n\u3000\n\t', expected: { isEmpty: true } },
  { name: '收到👌', text: '收到👌', expected: { missed: '收到👌', isEmpty: true } },
  { name: 'stop words only', text: '微信 说了 帮我 记一下，的 了 要', expected: { isEmpty: true } },
  { name: 'one unknown word of two characters is a name', text: '好的', expected: { name: '好的' } },
];
