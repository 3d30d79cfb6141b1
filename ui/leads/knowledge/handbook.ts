// The employee handbook ("员工知识库"): what a seasoned broker tells a
// newcomer before the first call. A figure that shows in more than one place
// is written once: per-kilometre rates come from the order card's length
// classes, so the handbook and the card's estimate never disagree; the
// trucks' measures, volumes and loads from the one truck table (trucks.ts);
// the blank confirmation text from the card's own.

import {
  COLD_RATES,
  CONFIRMATION_LABELS,
  CONFIRMATION_TERMS,
  CONFIRMATION_TITLE,
  FOUR_AXLE_96,
  LENGTH_CLASSES,
  type LengthClass,
} from '../../orders';
import type { KbBlock, KnowledgeBase } from './types';
import { insideText, PALLET_SIDE, type Truck, TRUCKS, volume } from './trucks';

// ------------------------------------------------------------ price figures

/** The class a truck of this length is priced in, as the order card finds it. */
function classFor(length: number): LengthClass | undefined {
  return LENGTH_CLASSES.find((c) => length >= c.min && length <= c.max);
}

function classOf(truck: Truck): LengthClass {
  const found = classFor(truck.metres);
  if (!found) throw new Error(`handbook: no truck-length class holds ${truck.metres} m`);
  return found;
}

const yuan = (tenths: number) => String(tenths / 10);

function perKm(low: number, high: number): string {
  return `${low === high ? yuan(low) : `${yuan(low)}–${yuan(high)}`} 元/公里`;
}

const span = (c: LengthClass) => `${c.min.toFixed(1)}–${c.max.toFixed(1)} 米`;
const quote = (c: LengthClass) => perKm(c.lowTenths, c.highTenths);
const floor = (c: LengthClass) =>
  c.floorTenths === undefined ? '没定，按对外参考谈' : perKm(c.floorTenths, c.floorTenths);

function coldQuote(c: LengthClass): string {
  const cold = COLD_RATES[c.name];
  return cold ? perKm(cold[0], cold[1]) : '没单列，按普通价起谈';
}

const truckQuote = (t: Truck) =>
  t.fourAxle ? perKm(FOUR_AXLE_96.lowTenths, FOUR_AXLE_96.highTenths) : quote(classOf(t));

// A refrigerated four-axle 9.6 costs what the four-axle does plus what
// refrigeration adds in its class, so it never quotes below the ordinary one.
function truckColdQuote(t: Truck): string {
  const c = classOf(t);
  const cold = COLD_RATES[c.name];
  if (!t.fourAxle || !cold) return coldQuote(c);
  return perKm(FOUR_AXLE_96.lowTenths + cold[0] - c.lowTenths, FOUR_AXLE_96.highTenths + cold[1] - c.highTenths);
}

/** The rows of a length table, one column per truck: measures, volume, load, then prices. */
function truckRows(trucks: readonly Truck[], { width = false } = {}): string[][] {
  const row = (name: string, cell: (t: Truck) => string) => [name, ...trucks.map(cell)];
  return [
    ...(width ? [row('车厢内宽', (t) => `${t.inside[1]} 米上下`)] : []),
    row('常见内尺寸', (t) => `${insideText(t)} 米${t.body ? `（${t.body}）` : ''}`),
    row('大约方数', (t) => `${Math.round(volume(t))} 方上下`),
    row('常见载重', (t) => t.load),
    row('算哪一档', (t) => `${classOf(t).name} 米档（${span(classOf(t))}）`),
    row('对外参考', truckQuote),
    row('成本底', (t) => floor(classOf(t))),
    row('冷藏对外参考', truckColdQuote),
  ];
}

/** One row of a length that may fall between the classes. */
function oddLengthRow(length: number, use: string): string[] {
  const c = classFor(length);
  return c
    ? [`${length} 米`, `按 ${c.name} 米档算`, quote(c), use]
    : [`${length} 米`, '哪一档都不算', '没有参考价，问两三个师傅再报', use];
}

const NARROW_WIDE_APART = Math.round(volume(TRUCKS.wide42) - volume(TRUCKS.narrow42));
const COLD_CLASSES = Object.keys(COLD_RATES).join('、');

// ------------------------------------------------------------------ texts

// The order card's confirmation text with a blank for every value.
const CONFIRMATION_TEXT = [
  CONFIRMATION_TITLE,
  ...CONFIRMATION_LABELS.map((label) => `${label}：______`),
  '',
  ...CONFIRMATION_TERMS,
].join('\n');

const p = (text: string): KbBlock => ({ type: 'p', text });
const h = (text: string): KbBlock => ({ type: 'h', text });
const tip = (text: string): KbBlock => ({ type: 'tip', text });
const warn = (text: string): KbBlock => ({ type: 'warn', text });
const bullets = (...items: string[]): KbBlock => ({ type: 'bullets', items });
const steps = (...items: string[]): KbBlock => ({ type: 'steps', items });
const table = (headers: string[], rows: string[][]): KbBlock => ({ type: 'table', headers, rows });
const script = (who: string, ...lines: string[]): KbBlock => ({ type: 'script', who, lines });

export const KNOWLEDGE_BASE: KnowledgeBase = {
  title: '员工知识库',
  intro:
    '打电话前翻一翻。新员工按顺序看一遍，老员工直接搜车长，或搜「押车」「雨布」「绿通」「零担」。这里的数字是培训资料收成的参考，实车以行驶证和师傅说的为准。订单详情里会按本单车长和里程估一笔参考价。',
  modules: [
    {
      id: 'role',
      title: '我们是哪一方',
      blurb: '先分清货主、司机和你，别把自己谈成承运人',
      sections: [
        {
          id: 'three',
          title: '一单里有三方',
          blocks: [
            p(
              '每一单都有三方：有货要运的货主，有车能拉的司机，还有中间牵线的你。货主是托运人，司机是承运人，我们只是提供信息、帮两边对上的人。',
            ),
            bullets(
              '货主：出货、定装卸时间、付运费，对货的真假和重量负责。',
              '司机：出车、装车、把货安全拉到地方，路上的事归他管。',
              '你：把两边的信息问清、对准、传过去，谈妥了这一单你的活就干完了。',
            ),
            tip('说话的时候嘴上也要分清：说「帮您找车」「给您对一下」，不要说「我给您拉」「我们来运」。'),
          ],
        },
        {
          id: 'job',
          title: '你的工作到哪一步结束',
          blocks: [
            p(
              '两边谈妥、确认文案发出去、司机回了「同意」，你这一单就算交清了。后面装货、路上、卸货出了事，是货主和司机之间的事，你可以帮着传话，但不要替谁拍板。',
            ),
            warn(
              '不要替司机答应赔偿，也不要替货主担保运费，更不要自己垫钱。押车、压价、货损这些争执，一旦你开口应下，就成了你的事。',
            ),
            script(
              '两边吵起来时你这样说',
              '王总，这个我帮您转告师傅，怎么处理还得你们两边商量。',
              '师傅，我把货主的意思原话告诉您，您看能不能接受，我不替您做主。',
            ),
          ],
        },
      ],
    },
    {
      id: 'vehicles',
      title: '车型速查',
      blurb: '先看长什么样，再对吨位和方数',
      sections: [
        {
          id: 'how-to-read',
          title: '这几套数字怎么用',
          blocks: [
            p(
              '一辆车有好几套数：车长、车厢内尺寸、能装多少方、能拉多少吨，还有公里价。新人最容易只问车长，结果货装不下或者超重。先问货，再按下面的顺序对车。',
            ),
            table(
              ['数字', '是什么', '怎么用'],
              [
                ['车长', '车厢的长度，平时说的 4.2、6.8、9.6', '先按它找档，订单详情也是按它估价'],
                ['内尺寸', '车厢里面的长、宽、高', '长件、高件先看它，放不放得下'],
                ['方数', '车厢能装多少立方', '泡货（轻、占地方）看方数'],
                ['载重', '这辆车合法能拉的吨数', '重货看吨位，别听货主说「不重」'],
                ['公里价', '一公里大约收多少钱', '谈价起点，不是最后成交价'],
                ['成本底', '低于它司机基本不跑', '报价不要往它下面压'],
              ],
            ),
            tip(
              `同样叫 4.2，宽体窄体差 ${NARROW_WIDE_APART} 方上下；同样叫 9.6，两轴四轴差好几吨。车长只是第一句话，不是全部。`,
            ),
          ],
        },
        {
          id: 'looks',
          title: '八种车先认个脸',
          blocks: [
            p('先把八种车认熟，货主一说「要个平板」「要个厢车」，你脑子里就得有样子。不认识的车型先别接，问清楚再说。'),
            table(
              ['车型', '一眼怎么认', '常拉什么'],
              [
                ['平板', '板是平的，护栏大约 60 公分，不是高栏', '钢材、设备、长件'],
                ['厢式', '全封闭，像个箱子', '怕雨、比较贵、形状规矩的货'],
                ['冷藏', '厢上有制冷机', '生鲜、冷冻、药品'],
                ['小厢货', '依维柯那种小厢车', '城里短途、吨少方少的货'],
                ['爬梯', '后面有梯子', '车辆和工程机械'],
                ['自卸', '车厢能翘起来', '煤、矿、沙、石、泥'],
                ['罐车', '一个大罐', '液体或粉料'],
                ['尾板', '后面的板能放下来，像个小电梯', '没有月台、没有叉车的货'],
              ],
            ),
          ],
        },
        {
          id: 'looks-pingban',
          title: '平板',
          image: 'body-pingban',
          blocks: [
            p(
              '平板就是一块平板，四周只有矮矮一圈护栏，大约 60 公分，不是高栏。货主说「平板」和「高栏」不是一回事，一定要问清。',
            ),
            bullets(
              '拉钢材、钢卷、设备、长管子这种不怕晒的货。',
              '货怕雨就要让师傅带雨布，绑带也要带够。',
              '能从侧面吊装、叉车上货，装卸方便。',
            ),
          ],
        },
        {
          id: 'looks-xiang',
          title: '厢式',
          image: 'body-xiang',
          blocks: [
            p('厢式车全封闭，后面开门，有的侧面也能开。怕雨、比较贵、形状规矩的货用它，比如纸箱、家电、日用品。'),
            bullets(
              '只能从后门进货的，问清有没有叉车、有没有月台。',
              '两侧能掀开的叫飞翼厢，装卸快，但要问装卸地宽不宽、高不高。',
              '厢车比同车长的高栏贵一点，货主嫌贵就问货到底怕不怕雨。',
            ),
          ],
        },
        {
          id: 'looks-leng',
          title: '冷藏',
          image: 'body-leng',
          blocks: [
            p(
              `冷藏车的厢上有制冷机，能保温也能冷冻。公里价通常比同车长的高栏贵，${COLD_CLASSES} 在订单详情里都按冷藏另算。`,
            ),
            warn(
              '冷藏单一定要问清温度（零上几度还是零下十几度）、要不要预冷、路上能不能停机。温度没问清就发车，货坏了谁都说不清。',
            ),
          ],
        },
        {
          id: 'looks-van',
          title: '小厢货',
          image: 'body-van',
          blocks: [
            p('小厢货就是依维柯、金杯那种小厢车，城里短途、吨少方少的货用它。'),
            bullets(
              '不要和宽体 4.2 高栏当成同一辆，能装的差一大截。',
              '进城限行少，早高峰送货方便。',
              '一般只拉一两吨、十来方，货主说「一小车」先问清到底几方。',
            ),
          ],
        },
        {
          id: 'looks-pati',
          title: '爬梯',
          image: 'body-pati',
          blocks: [
            p(
              '爬梯车后面有梯子，车或者机器自己开上去，用来拉车辆和工程机械，比如小挖机、叉车、轿车。问清机器多重、多宽、能不能自己开上车。',
            ),
          ],
        },
        {
          id: 'looks-zixie',
          title: '自卸',
          image: 'body-zixie',
          blocks: [
            p('自卸车的车厢能翘起来倒货。煤、矿、沙、石、泥走这种，一般不拉别的。'),
            bullets(
              '按吨算的多，问清过不过磅、以哪边的磅单为准。',
              '卸货地要能让车厢翘起来，头顶有电线、棚子的不行。',
            ),
          ],
        },
        {
          id: 'looks-guan',
          title: '罐车',
          image: 'body-guan',
          blocks: [
            p('罐车拉液体或粉料，比如油、化工液体、水泥、面粉。不同的货要不同的罐，不能随便换着拉。'),
            warn('一定问清上次装的是什么、洗没洗罐。危险品要有资质的车和人，没有资质的单子不要接。'),
          ],
        },
        {
          id: 'looks-wei',
          title: '尾板',
          image: 'body-wei',
          blocks: [
            p('尾板车后面的板能放下来，像个小电梯，把货从地面升到车厢里。没有月台就用它，不要用普通厢式去顶。'),
            tip('货主说「那边没有叉车、也没有月台」，你第一句就该想到尾板车。'),
          ],
        },
        {
          id: 'm42',
          title: '4.2 米：先问宽不宽',
          blocks: [
            table(
              ['项目', '窄体 4.2', '宽体 4.2'],
              truckRows([TRUCKS.narrow42, TRUCKS.wide42], { width: true }),
            ),
            warn(
              `4.2 最容易出错的是宽窄。货主的托盘要是 ${PALLET_SIDE} 米见方，一排摆两个要 ${2 * PALLET_SIDE} 米宽，窄体（内宽 ${TRUCKS.narrow42.inside[1]} 米）就放不下，一定先问「要宽体吗」。`,
            ),
          ],
        },
        {
          id: 'm68',
          title: '6.8 米',
          blocks: [
            table(
              ['项目', '6.8 米'],
              truckRows([TRUCKS.m68]),
            ),
            p('6.8 是城际最常用的车，高栏、厢式、冷藏都有。货在十吨上下、四十方左右，先想到它。'),
          ],
        },
        {
          id: 'm77',
          title: '7.7 米和 8.7 米',
          blocks: [
            table(
              ['项目', '7.7 米', '8.7 米'],
              truckRows([TRUCKS.m77, TRUCKS.m87]),
            ),
            p('这两种车夹在 6.8 和 9.6 中间，车不多。货主指名要的，先问 6.8 装不装得下、9.6 肯不肯出，别死等。'),
          ],
        },
        {
          id: 'm96',
          title: '9.6 米：先问几轴',
          blocks: [
            table(
              ['项目', '两轴、三轴 9.6', '四轴 9.6（前四后八）'],
              truckRows([TRUCKS.m96, TRUCKS.m96FourAxle]),
            ),
            warn(
              `货有 ${FOUR_AXLE_96.fromTons} 吨以上、接近 18 吨的，找四轴 9.6，不要拿两轴或三轴去顶，路上查超载罚的是司机，回头骂的是你。`,
            ),
          ],
        },
        {
          id: 'm13',
          title: '13 米到 13.75 米',
          blocks: [
            table(
              ['项目', '13 米', '13.75 米'],
              truckRows([TRUCKS.m13, TRUCKS.m1375]),
            ),
            p(
              '13 米往上都是半挂车，一个车头拉一个挂。跑长途、整车大货用它，市区很多地方白天进不去，装卸地址要先问禁不禁行。',
            ),
          ],
        },
        {
          id: 'm15',
          title: '15 米、16 米、11.7 米、12.5 米',
          blocks: [
            table(
              ['车长', '算哪一档', '对外参考', '常拉什么'],
              [
                oddLengthRow(11.7, '长件设备、钢材'),
                oddLengthRow(12.5, '整车普货'),
                oddLengthRow(15, '轻泡货、长件'),
                oddLengthRow(16, '轻泡货、设备'),
              ],
            ),
            p(
              '这几种车长不常见，订单详情里估不出价的多半就是它们。先问两三个师傅现在跑多少，再对着相近的一档报，不要张口就来。',
            ),
          ],
        },
        {
          id: 'm175',
          title: '17.5 米',
          blocks: [
            table(
              ['项目', '17.5 米'],
              truckRows([TRUCKS.m175]),
            ),
            tip('17.5 多是高低板，前面高后面低，拉又大又轻的货、大设备。进厂前问清场地能不能掉头，转弯要很大地方。'),
          ],
        },
        {
          id: 'chassis',
          title: '底盘高度',
          blocks: [
            p(
              '设备、机器高的，光看车厢高不够，要把底盘算进去。货高加上货台离地的高度，不能超过限高（一般 4 米，有的路 4.2 米、4.5 米）。',
            ),
            table(
              ['车', '货台离地大约', '适合'],
              [
                ['小厢货', '0.7–0.9 米', '城里送货，人工搬'],
                ['普通单车', '1.2–1.4 米', '大部分普货'],
                ['高栏挂车', '1.4–1.6 米', '整车普货'],
                ['高低板（后段）', '1.0–1.2 米', '高一点的设备'],
                ['低平板', '0.8–1.0 米', '大设备、工程机械'],
                ['凹底板', '0.4–0.6 米', '特别高的设备、挖机'],
              ],
            ),
          ],
        },
        {
          id: 'single-trailer',
          title: '单车和挂车',
          blocks: [
            p('单车是车头和车厢连在一起的，4.2 到 9.6 基本都是；挂车是车头拉着一个挂，13 米往上都是。'),
            bullets(
              '单车灵活，能进城、能进小厂，装卸快。',
              '挂车拉得多，长途便宜，但进城难、掉头要大场地。',
              '挂车能甩挂：车头走了挂留下装货，问清厂里让不让甩。',
            ),
          ],
        },
        {
          id: 'special',
          title: '爬梯和特种车',
          blocks: [
            p('超长、超宽、超高、超重的货要特种车，价格和手续都和普通车不一样，新人遇到先报给老员工。'),
            bullets(
              '爬梯车：车辆和小型工程机械自己开上去。',
              '低平板、凹底板：大设备、挖机，要吊车的问清谁出吊车。',
              '超宽超高超重的要办通行证，几天办下来要先跟货主说。',
              '带电池、带油的机器要问清能不能走，有的线路不让。',
            ),
          ],
        },
        {
          id: 'm52',
          title: '5.2 米和 7.6 米',
          blocks: [
            table(
              ['项目', '5.2 米', '7.6 米'],
              truckRows([TRUCKS.m52, TRUCKS.m76]),
            ),
            p(
              `5.2 夹在 4.2 和 6.8 中间，货主嫌 4.2 小、6.8 贵的时候提一句。7.6 在速查表里跟 ${classOf(TRUCKS.m76).name} 算同一档，报价一样看。`,
            ),
          ],
        },
        {
          id: 'site',
          title: '进场之前多问一句',
          blocks: [
            steps(
              '装卸地有没有限高、限宽，门口能不能进大车。',
              '几点能进，要不要预约、要不要入场证。',
              '有没有月台、叉车，没有的话要不要尾板车。',
              '一装一卸还是几装几卸，每个点都要地址。',
              '城里禁不禁行，几点到几点不让进。',
            ),
          ],
        },
      ],
    },
    {
      id: 'cargo',
      title: '这票货配哪辆车',
      blurb: '看货物、包装和怎么装，再回头选车',
      sections: [
        {
          id: 'match',
          title: '货和车怎么对',
          blocks: [
            p('先问货，再选车。货是什么、多重、多少方、什么包装、怎么装，这五样问完，车基本就定了。'),
            table(
              ['货', '先问什么', '常配的车'],
              [
                ['钢材、钢卷', '多重、多长，要不要垫木', '平板、高栏'],
                ['机器设备', '长宽高和重量，谁来吊', '平板、高低板、爬梯'],
                ['纸箱、日用百货', '多少方，怕不怕雨', '厢式、高栏加雨布'],
                ['生鲜、冷冻', '几度，路上能不能停机', '冷藏'],
                ['蔬菜、水果', '是不是绿通，几天到', '高栏、冷藏'],
                ['家具、泡沫', '按方算，能不能叠', '厢式、飞翼厢'],
                ['煤、沙、石', '按吨算，过不过磅', '自卸'],
                ['液体、粉料', '上次装的什么', '罐车'],
              ],
            ),
          ],
        },
        {
          id: 'pack',
          title: '包装和装卸',
          blocks: [
            h('包装'),
            bullets(
              '托盘货：问托盘尺寸和几个，能不能叠两层。',
              '散货、袋装：问多少袋、每袋多重，人工装要多久。',
              '木箱、裸装设备：问有没有吊点，要不要绑带加固。',
            ),
            h('装卸'),
            bullets(
              '谁装谁卸，装卸费谁出，要在谈价的时候说清。',
              '有叉车的问叉车能不能进车厢，没有的要尾板车或者人工。',
              '司机帮忙装卸的，要另外加钱，先跟货主说好。',
            ),
          ],
        },
        {
          id: 'risk-cargo',
          title: '这些货价会往上走',
          blocks: [
            bullets(
              '超长、超宽、超高：要特种车，可能要通行证。',
              '又重又小的：钢卷、石材，压车、对车要求高。',
              '怕压、怕碰、怕湿的：玻璃、家电、精密设备，司机会要得多。',
              '要温控的：冷藏车本来就贵，冷冻比冷藏更贵。',
              '贵重的：司机担心赔不起，愿意接的少。',
            ),
            tip('遇到这类货，先跟货主说「这货要的车少，价会高一点」，不要先报个低价再往上加。'),
          ],
        },
        {
          id: 'full-ltl',
          title: '整车还是零担',
          blocks: [
            p(
              '货能装满一辆车、或者货主要专车直达的，走整车；货少、几家拼一辆车的，叫零担。我们平台以整车为主，零担也能接，但要先说清楚。',
            ),
            table(
              ['', '整车', '零担'],
              [
                ['怎么算钱', '一趟多少钱，按车长和公里算', '按方或按吨算'],
                ['快不快', '装完直接走，快', '要等拼满，慢一两天'],
                ['装几家货', '只装这一家', '好几家拼在一起'],
                ['要注意', '车长、吨位别报错', '包装要结实，货上贴好标签'],
              ],
            ),
          ],
        },
        {
          id: 'green',
          title: '绿通，以及不要接的货',
          blocks: [
            h('绿通'),
            p(
              '绿通是鲜活农产品的绿色通道：新鲜蔬菜、水果、鲜活水产等整车拉，高速免过路费。司机愿意跑，价也会低一点。但要整车都是目录里的货，混装了别的，到收费站查出来就不免了。',
            ),
            h('不要接的货'),
            warn(
              '危险品（没有资质的）、走私货、来路不明的货、活体动物（没有检疫证明的）、要求不开票又说不清来源的，一律不接。心里拿不准就先问主管。',
            ),
          ],
        },
      ],
    },
    {
      id: 'price',
      title: '运价怎么看',
      blurb: '先分清成本底和对外价，再看这单为什么贵',
      sections: [
        {
          id: 'two-prices',
          title: '两列价不要用混',
          blocks: [
            p(
              '价格有两列：成本底是低于它司机基本不跑的价；对外参考是报给货主的价。报价从对外参考开始谈，压到成本底就不要再往下了。订单详情里的参考价就是按下面这张表算的。',
            ),
            table(
              ['档', '车长范围', '成本底', '对外参考', '冷藏对外参考'],
              LENGTH_CLASSES.map((c) => [`${c.name} 米`, span(c), floor(c), quote(c), coldQuote(c)]),
            ),
          ],
        },
        {
          id: 'higher',
          title: '什么时候价会高',
          blocks: [
            bullets(
              '回程车少的地方，比如卸货在贵州，这条线比华东几省贵，要把空驶算进去。',
              '货重、货大、要特种车的。',
              '要冷藏、要尾板、要飞翼的。',
              '节前、月底、下雨天，车少的时候。',
              '几装几卸、要押车、要等很久的。',
              '到付或者回单付、账期长的。',
            ),
          ],
        },
        {
          id: 'wait-fee',
          title: '押车和杂费',
          blocks: [
            p(
              '押车就是车到了装不了、卸不了，在那里干等。一般等半天以内不算，超过了按天算押车费，一天多少钱在谈价时就要说好，不要等司机等急了再谈。',
            ),
            tip('杂费要一次说全：押车费、装卸费、过磅费、进场费、高速费谁出。事后补的钱最难要。'),
          ],
        },
        {
          id: 'pay',
          title: '怎么付款，价就不一样',
          blocks: [
            bullets(
              '现付：装货时付清，司机最愿意，价可以低一点。',
              '到付：卸完货由收货方付，司机怕收不到，会要高一点。',
              '回单付：司机把签好的回单寄回才付，账期长，价要再高。',
              '付定金：先付一部分，剩下的到了再付，问清比例。',
            ),
            warn('到付一定要跟两边都说清楚：谁付、付多少、什么时候付、付给谁。收货方不认，司机就卸不了货。'),
          ],
        },
        {
          id: 'short-long',
          title: '短途和长途的另一套数',
          blocks: [
            p(
              '公里价是长途的算法，短途不能这么算：车跑一趟，装卸、等待的时间都一样，一百公里按公里价算下来太少，司机不会来。短途看一趟给多少钱，下面是老员工手写的口径。江浙鲁冀皖豫发广东的，9.6 米大约按 4.8 元一公里核算，6.8 米大约按 3.5 元一公里核算。',
            ),
            table(
              ['车长', '路程', '运费到多少才值得看'],
              [
                ['6.8 米', '100 公里', '700 元左右'],
                ['6.8 米', '300 公里以内', '大约 1500 元'],
                ['9.6 米', '100 公里', '1000 元左右'],
                ['9.6 米', '300 公里以内', '大约 2100 到 2300 元'],
              ],
            ),
          ],
        },
        {
          id: 'grab',
          title: '短途值不值得接',
          blocks: [
            p('短途单价低，但好配车、周转快。值不值得接，看下面几样，够三样就接。'),
            bullets(
              '运费到了上面那张表的数。',
              '装货或卸货在江浙鲁冀皖豫，或者卸在广东，车好配，优先看。',
              '装卸都在白天、不禁行、不用等。',
              '货主是老客户，付款爽快。',
            ),
          ],
        },
      ],
    },
    {
      id: 'talk',
      title: '电话里怎么说',
      blurb: '先把话问全，再谈价，最后才说定不定',
      sections: [
        {
          id: 'shipper-ask',
          title: '打给货主',
          blocks: [
            script(
              '你',
              '王总您好，我是骆程的小李，看到您这边有一车货要走，我帮您找车。',
              '货是什么？大概多重、多少方？有包装吗？',
              '从哪里装、卸在哪里？几点能装？那边有没有叉车、月台？',
              '要什么车？高栏、平板还是厢车？运费您这边心里大概多少？',
            ),
            tip('先问全再报价。货、重量、方数、装卸地、时间、车型，这六样缺一样都别报价。'),
          ],
        },
        {
          id: 'driver-ask',
          title: '打给司机',
          blocks: [
            script(
              '你',
              '师傅您好，我是骆程的小李，您车在哪儿？现在空着吗？',
              '您是几米几的车？高栏还是厢车？几轴的？',
              '明天早上八点昆山装货，到临沂卸，十吨左右，您看能跑吗？',
              '这趟运费您要多少？',
            ),
            bullets(
              '先问车在哪、什么时候空，再说货。',
              '车长、车型、轴数、能拉多少吨，以行驶证为准。',
              '要押车的单子，先说一天押车费多少。',
              '问清带不带雨布、绑带。',
            ),
          ],
        },
        {
          id: 'close-words',
          title: '定下来时怎么说',
          blocks: [
            script(
              '你',
              '好，那就这样定了：明天早上八点，昆山装，临沂卸，运费两千二，到付。',
              '师傅，我把确认文案发您微信，您看一下，没问题回个「同意」。',
              '王总，车定好了，司机的车牌和电话我马上发您。',
            ),
          ],
        },
        {
          id: 'bargain',
          title: '价差一点点怎么拉',
          blocks: [
            script(
              '你',
              '师傅，货主那边最多给到两千，您这边两千一，就差一百，您看能不能让一点？',
              '这条线回程好配货，您卸完在那边就能接下一单。',
              '王总，师傅那边实在压不下来，您这边加一百，我今天就能让车过来。',
            ),
            p(
              '差得不多的时候，两边各让一点最容易成。差得多就别硬拉，换一辆车问，或者跟货主说实话：这个价今天找不到车。',
            ),
          ],
        },
      ],
    },
    {
      id: 'handoff',
      title: '成交后交清楚',
      blurb: '顺序不要反，六件事说完再挂',
      sections: [
        {
          id: 'ask',
          title: '成交前把这几样问全',
          blocks: [
            steps(
              '装货地址、卸货地址，要到门牌号。',
              '装货时间，几点到、几点能装。',
              '货名、重量、方数，跟单上对一遍。',
              '运费多少、怎么付、是不是到付。',
              '押车怎么算，装卸费谁出。',
              '要不要雨布、绑带，要不要尾板。',
            ),
          ],
        },
        {
          id: 'order',
          title: '先给谁',
          blocks: [
            steps(
              '先把司机的证件、车牌和电话发给货主，让货主放心。',
              '再把装货定位和联系人发给司机。',
              '最后发确认文案，让司机回复「同意」。',
            ),
            script(
              '你',
              '王总，师傅的车牌和电话我发您了，到时候看车牌对不对。',
              '师傅，装货定位发您了，到了找仓库的张经理。',
            ),
          ],
        },
        {
          id: 'six',
          title: '挂电话前对一遍',
          blocks: [
            steps(
              '地址：装哪、卸哪。',
              '时间：几点到。',
              '货：什么货、多重多少方。',
              '车：车长、车型、车牌。',
              '钱：运费多少、谁付、是不是到付。',
              '带什么：雨布、绑带，押车怎么算。',
            ),
            tip('到场的车牌要和接单的车牌一样。车牌不对，先别让装，问清楚再说。'),
          ],
        },
        {
          id: 'keep',
          title: '让司机自己留证据',
          blocks: [
            bullets(
              '装货前、装货后各拍几张照片，货的样子和数量都拍到。',
              '要收货方、发货方的真实身份和电话。',
              '微信聊天和通话记录都留着，别删。',
              '签收单、磅单拍照保存。',
            ),
            warn('出了问题，谁手里有证据谁说话算数。这些要让司机自己留，我们只配合提供当时的信息，不替任何一方保管。'),
          ],
        },
      ],
    },
    {
      id: 'contract',
      title: '协议怎么发',
      blurb: '空格填全再发，让对方回复同意',
      sections: [
        {
          id: 'why',
          title: '这份字是干什么的',
          blocks: [
            p(
              '确认文案是我们和司机之间的一段书面话：写清这趟运什么、从哪到哪、运费多少，也写清我们只是信息提供方，不参与运输。司机回了「同意」或「确认」，以后有纠纷就有凭据。',
            ),
            script(
              '你',
              '师傅，我们公司的规矩，每单都发一段确认，您看完回个「同意」就行。',
              '里面没有货主电话，货主电话等装货时我再给您。',
            ),
            tip('订单详情的「复制确认文案」会把本单的信息自动填好；没有订单的，就用下一节这段，自己把空格填全。'),
          ],
        },
        {
          id: 'text',
          title: '可复制的一段',
          blocks: [
            p('下面这段整段复制，空格都填上再发。一个空格都不要留，不知道的先问清楚。'),
            h('确认文案'),
            { type: 'copy', text: CONFIRMATION_TEXT },
            p('发出去以后盯着回复：对方回了「同意」或「确认」才算数，没回就再打个电话提醒。'),
          ],
        },
      ],
    },
  ],
};
