// Orders screens in the real window: first render of a long list and the cost
// of one countdown tick, for the orders view (500 cards) and the claim feed
// (1,000 rows). Run by bench/parts/orders.sh inside e2e/run.sh; writes a
// Markdown section to $OUT_MD and its goals' rows to $OUT_ROWS.
//
// The signed-in page talks to the real backend, except that the list calls
// are answered inside the page by a stand-in of the bridge with the seeded
// rows: what is measured is the interface's own work from the answer to the
// painted frame, not the network.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, HOLD_BRIDGE, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { chooseTab, openModule } from '../../e2e/lib/orders.mjs';
import { click, execute, find, waitFor } from '../../e2e/lib/webdriver.mjs';
import { goalTable, median, ms } from '../lib/report.mjs';
import { summaryRow } from '../lib/rows.mjs';

const RUNS = 5;
const TICKS = 30;

// Installs the stand-in: GET /orders answers window.__benchRows(tab) when it
// gives an array; each answer records the moment it was handed over. Interval
// callbacks (the one-second clock) are timed with the style and layout they
// cause, and every mutation of the watched list is counted.
const STAND_IN = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  window.__bench = {answers: [], ticks: [], tickPhases: [], mutations: 0};
  kr.postMessage = (m) => {
    if (m.cmd === 'api_call' && m.args.method === 'GET') {
      if (m.args.path === '/orders' && window.__benchRows) {
        const rows = window.__benchRows(m.args.query.tab);
        if (rows) {
          return new Promise((resolve) => setTimeout(() => {
            window.__bench.answers.push(performance.now());
            resolve({ok: true, items: rows});
          }, 0));
        }
      }
      if (m.args.path === '/orders/claim-feed' && window.__benchWait) {
        return Promise.resolve({waitMinutes: window.__benchWait});
      }
    }
    if (m.cmd === 'api_call' && m.args.method === 'POST' && window.__benchMark) {
      const parts = m.args.path.split('/');
      if (parts.length === 4 && parts[1] === 'orders' && parts[3] === 'mark') {
        window.__benchMark(Number(parts[2]), m.args.body);
        return new Promise((resolve) => setTimeout(() => resolve({ok: true}), 0));
      }
    }
    return post(m);
  };
  // Only the one-second clock is timed. The clock renders its subscribers
  // inside its own task, so the tick's script ends when the callback
  // returns; a computed style and a layout read there make style and layout
  // part of the figure. Anything that still changes the page in the next few
  // tasks would be work the figure missed: such ticks are counted as late.
  let changed = false;
  let touched = document.body;
  new MutationObserver((records) => {
    changed = true;
    const node = records[records.length - 1].target;
    touched = node.nodeType === 1 ? node : node.parentElement || document.body;
  }).observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
  window.__bench.late = 0;
  const every = window.setInterval.bind(window);
  window.setInterval = (fn, ms, ...rest) => {
    if (ms !== 1000) return every(fn, ms, ...rest);
    return every(() => {
      const t0 = performance.now();
      fn();
      const script = performance.now() - t0;
      void getComputedStyle(touched).color;
      const styled = performance.now() - t0;
      document.body.getBoundingClientRect();
      const total = performance.now() - t0;
      window.__bench.ticks.push(total);
      window.__bench.tickPhases.push({script, style: styled - script, layout: total - styled});
      // Mutations the observer has queued for this task are delivered at its
      // end; only those that come after count as late.
      queueMicrotask(() => {
        changed = false;
        let hops = 0;
        const ch = new MessageChannel();
        ch.port1.onmessage = () => {
          if (changed) window.__bench.late++;
          else if (hops++ < 5) ch.port2.postMessage(0);
        };
        ch.port2.postMessage(0);
      });
    }, ms, ...rest);
  };
  const pad = (n) => String(n).padStart(2, '0');
  // A UTC+8 wall-clock text some minutes from now.
  const at = (minutes) => {
    const d = new Date(Date.now() + 8 * 3600e3 + minutes * 60e3);
    return d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate()) + ' ' +
      pad(d.getUTCHours()) + ':' + pad(d.getUTCMinutes()) + ':' + pad(d.getUTCSeconds());
  };
  const places = [['寿光', '北京'], ['临沂', '上海'], ['郑州', '广州'], ['成都', '西安'], ['昆明', '杭州']];
  window.__benchOrder = (i, status, label) => {
    const [origin, dest] = places[i % places.length];
    return {
      id: 100000 + i, orderNo: 'LC2026' + String(i).padStart(6, '0'), status, statusLabel: label,
      origin, dest, originAddress: origin + '市经济开发区物流园' + (i % 40) + '号',
      destAddress: dest + '市城南货运站' + (i % 30) + '号库', contactName: '王师傅' + (i % 90),
      shipperName: '鲁丰农产品有限公司', cargoName: i % 3 ? '蔬菜' : '钢材', weightTons: 10 + (i % 25),
      vehicleType: '高栏', vehicleLength: '9.6米', freightAmount: 3000 + i * 7, greenChannel: i % 7 === 0,
      pinned: i % 50 === 0, deadlineAt: at(5 + (i % 170)), deadlineLabel: '接单时限',
      remark: i % 4 ? '' : '需要带篷布，上午装货', logisticsProgress: 'lp_inquiry',
    };
  };
`;

// Set up before the list is asked for (the rows must not be in the page
// yet); window.__bench.painted then receives the ms from the list answer to
// the painted frame that shows the first screenful (`first` rows), and to the
// one that shows every row (`all`). The rows are noticed by a mutation
// observer at their commit (not by polling, whose period could miss a
// frame); "painted" is the task after that frame's rendering update, where
// style, layout and paint are done (rAF, then a timer); `first2` and `all2`
// are the older, coarser end: the animation frame after that one.
const PAINTED = `
  const [css, first, all] = arguments;
  const answers = window.__bench.answers;
  window.__bench.painted = null;
  const done = (result) => { window.__bench.painted = result; };
  const since = () => performance.now() - answers[answers.length - 1];
  const out = {};
  // Goes on once both ends are taken, whichever comes last on a busy machine.
  const painted = (key, then) => requestAnimationFrame(() => {
    let left = 2;
    const one = () => { if (--left === 0) then(); };
    // A timer, not a message: timers run in order, so this one comes before
    // the list's own next step, which is queued the same way after this frame.
    setTimeout(() => { out[key] = since(); one(); }, 0);
    requestAnimationFrame(() => { out[key + '2'] = since(); one(); });
  });
  const wait = (count, key, next) => {
    const ready = () => document.querySelectorAll(css).length >= count;
    if (ready()) { painted(key, next); return; }
    const mo = new MutationObserver(() => {
      if (!ready()) return;
      mo.disconnect();
      painted(key, next);
    });
    mo.observe(document.body, {childList: true, subtree: true});
  };
  wait(first, 'first', () => wait(all, 'all', () => done(out)));
`;

// Where the first screenful's time goes, set up before the tab is chosen: at
// the mutation that puts the first rows in the page (answer to commit: the
// list call's normalising, the view's filtering, counting and sorting, React's
// render and commit), then style and layout forced there; painting is what
// remains up to the painted frame.
const PHASES = `
  const [css, first] = arguments;
  const b = window.__bench;
  b.phase = null;
  const seen = b.answers.length;
  const since = () => performance.now() - b.answers[b.answers.length - 1];
  const mo = new MutationObserver(() => {
    if (b.answers.length === seen || document.querySelectorAll(css).length < first) return;
    mo.disconnect();
    const commit = since();
    void getComputedStyle(document.querySelector(css)).color;
    const styled = since();
    document.body.getBoundingClientRect();
    const laid = since();
    b.phase = {commit, style: styled - commit, layout: laid - styled};
  });
  mo.observe(document.body, {childList: true, subtree: true});
`;

// After an action on a card far down a 500-card list: from the reload's
// answer to the list settled (the worked card shows the new data, then the
// frame is painted), with the cards whose data did not change kept (element
// nodes removed anywhere in the list outside the worked card: 0), the pane's
// scroll kept and the worked card in view. Set up before the click; the
// result lands in window.__bench.after.
const AFTER_ACTION = `
  const index = arguments[0];
  const b = window.__bench;
  b.after = null;
  const done = (result) => { b.after = result; };
  const pane = document.querySelector('.orders-list-pane');
  const list = document.querySelector('.order-list');
  const worked = list.children[index];
  const button = () => [...worked.querySelectorAll('.order-card-actions button')].find((x) => x.textContent === '取消锁单');
  const seen = b.answers.length;
  const scrollBefore = pane.scrollTop;
  let recreated = 0;
  const mo = new MutationObserver((records) => {
    for (const r of records) {
      const inWorked = worked.contains(r.target);
      for (const n of r.removedNodes) if (n.nodeType === 1 && (n === worked || !inWorked)) recreated++;
    }
  });
  mo.observe(list, {childList: true, subtree: true});
  const since = () => performance.now() - b.answers[seen];
  const settle = () => {
    if (b.answers.length === seen || !button()) { setTimeout(settle, 0); return; }
    requestAnimationFrame(() => {
      setTimeout(() => {
        const ms = since();
        const p = pane.getBoundingClientRect();
        const c = worked.getBoundingClientRect();
        // Two more frames: a late change would still be counted.
        requestAnimationFrame(() => requestAnimationFrame(() => {
          mo.disconnect();
          done({ms, recreated, inView: worked.isConnected && c.top >= p.top && c.bottom <= p.bottom,
                 scrollKept: pane.scrollTop === scrollBefore});
        }));
      }, 0);
    });
  };
  settle();
`;

// The rows of the first screenful: what the list draws at once.
const FIRST_ROWS = 24;

async function timedRender(s, css, count, show, hide) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    await hide();
    await execute(s, PHASES, [css, FIRST_ROWS]);
    await execute(s, PAINTED, [css, FIRST_ROWS, count]);
    await show();
    await waitFor(async () => (await execute(s, 'return window.__bench.painted')) !== null, 20000, 50);
    const run = await execute(s, 'return window.__bench.painted');
    const phase = await execute(s, 'return window.__bench.phase');
    runs.push({ ...run, ...(phase ?? {}) });
  }
  return runs;
}

async function ticksWhile(s, watchCss) {
  await execute(
    s,
    `window.__bench.ticks = [];
     window.__bench.tickPhases = [];
     window.__bench.mutations = 0;
     window.__bench.late = 0;
     const list = document.querySelector(arguments[0]);
     if (list) new MutationObserver((ms) => { window.__bench.mutations += ms.length; })
       .observe(list, {subtree: true, childList: true, characterData: true, attributes: true});`,
    [watchCss],
  );
  await waitFor(async () => (await execute(s, 'return window.__bench.ticks.length')) >= TICKS, (TICKS + 10) * 1000, 500);
  return execute(
    s,
    `const n = arguments[0];
     return {ticks: window.__bench.ticks.slice(0, n), phases: window.__bench.tickPhases.slice(0, n),
             mutations: window.__bench.mutations, late: window.__bench.late};`,
    [TICKS],
  );
}

// BENCH_TRIAL_CSS: a style sheet measured beside the page's own in the same
// run (the same screens again with it added), to weigh a style change A/B on
// a machine whose load moves between runs.
const TRIAL_CSS = process.env.BENCH_TRIAL_CSS || '';

async function trialStyle(s, on) {
  await execute(
    s,
    `let sheet = document.getElementById('bench-trial');
     if (!arguments[0]) { sheet?.remove(); return; }
     if (!sheet) { sheet = document.createElement('style'); sheet.id = 'bench-trial'; document.head.append(sheet); }
     sheet.textContent = arguments[1];`,
    [on, TRIAL_CSS],
  );
}

const med = (runs, key) => ms(median(runs.map((r) => r[key]).filter((x) => x !== undefined)));

/** A row of phase medians for a render: answer to commit, style, layout, and the rest up to the painted frame. */
function renderPhases(name, runs) {
  const paint = runs.map((r) => ({ rest: r.first - (r.commit ?? 0) - (r.style ?? 0) - (r.layout ?? 0) }));
  const cells = [med(runs, 'commit'), med(runs, 'style'), med(runs, 'layout'), med(paint, 'rest'), med(runs, 'first')];
  return `| ${name} | ${cells.join(' | ')} |`;
}

/** A row of phase medians for ticks: script to the commit, style, layout. */
function tickPhases(name, tick) {
  const { phases } = tick;
  const cells = [med(phases, 'script'), med(phases, 'style'), med(phases, 'layout'), '—', ms(median(tick.ticks))];
  return `| ${name} | ${cells.join(' | ')} |`;
}

function phaseTable(title, orders, feed) {
  return `${title}

| screen | script to commit | style | layout | paint and frame wait | total |
|---|---|---|---|---|---|
${renderPhases('orders view, 500 cards: first screenful', orders.render)}
${tickPhases('orders view: one countdown tick', orders.tick)}
${renderPhases('claim feed, 1,000 rows: first screenful', feed.render)}
${tickPhases('claim feed: one label tick', feed.tick)}

DOM mutations in the watched list over ${TICKS} ticks: orders view ${orders.tick.mutations}, claim feed \
${feed.tick.mutations}. Ticks that still changed the page after their own task (work a tick figure would miss): \
orders view ${orders.tick.late}, claim feed ${feed.tick.late}.
`;
}

const account = DEMO.solo;
resetAccount(account.username);
const s = await openApp(privateHome('bench-orders'));
let ordersRender, ordersTick, feedRender, feedTick, ordersTrial, feedTrial, afterAction;
try {
  await signInWithPin(s, account, '2580');
  await execute(s, STAND_IN);

  // Claim feed (the first page): 1,000 rows under "跟单中", none under "锁单中".
  await execute(
    s,
    `window.__benchWait = 30;
     const rows = Array.from({length: 1000}, (_, i) => window.__benchOrder(i, 'order_following', '跟单中'));
     window.__benchRows = (tab) => (tab === 'following' ? rows : tab === 'locked' ? [] : null);`,
  );
  // Entering the leads page again starts the feed with the stand-in in place.
  await openModule(s, '订单');
  await openModule(s, '货主线索');
  const feedTab = async (label) =>
    click(s, await waitElement(s, '.claim-feed .tabs button', label));
  const feedRenders = () =>
    timedRender(s, '.feed-rows .row-card', 1000, () => feedTab('跟单中'), async () => {
      await feedTab('锁单中');
      await waitElement(s, '.claim-feed .empty');
    });
  feedRender = await feedRenders();
  feedTick = await ticksWhile(s, '.feed-rows');
  if (TRIAL_CSS) {
    await trialStyle(s, true);
    feedTrial = { render: await feedRenders(), tick: await ticksWhile(s, '.feed-rows') };
    await trialStyle(s, false);
  }

  // Orders view: 500 pending cards under "待接单", none under "锁单中".
  await execute(
    s,
    `const rows = Array.from({length: 500}, (_, i) => window.__benchOrder(i, 'order_pending_accept', '待接单'));
     window.__benchRows = (tab) => (tab === 'pending_accept' ? rows : tab === 'locked' ? [] : null);`,
  );
  await openModule(s, '订单');
  await waitElement(s, '.order-list .row-card');
  const ordersRenders = () =>
    timedRender(
      s,
      '.order-list .row-card',
      500,
      // The click alone: the clock runs in the page, the harness need not wait.
      async () => click(s, await waitElement(s, '.orders-list-pane > .tabs button', '待接单')),
      () => chooseTab(s, '锁单中'),
    );
  ordersRender = await ordersRenders();
  ordersTick = await ticksWhile(s, '.order-list');
  if (TRIAL_CSS) {
    await trialStyle(s, true);
    ordersTrial = {
      render: await ordersRenders(),
      tick: await ticksWhile(s, '.order-list'),
    };
    await trialStyle(s, false);
  }

  // After an action: "锁单" on five cards far down 500 cards under "跟单中".
  // Every reload answers 500 fresh records, equal to the last ones except
  // for the worked order's lock, as the backend would.
  await execute(
    s,
    `const rows = Array.from({length: 500}, (_, i) => window.__benchOrder(i, 'order_following', '跟单中'));
     const locked = new Set();
     window.__benchMark = (id, body) => { if (body.locked === true) locked.add(id); };
     window.__benchRows = (tab) =>
       tab === 'following' ? rows.map((o) => ({...o, locked: locked.has(o.id)})) : tab === 'locked' ? [] : null;`,
  );
  await chooseTab(s, '跟单中');
  await waitFor(async () => (await execute(s, "return document.querySelectorAll('.order-list .row-card').length")) === 500, 20000, 100);
  afterAction = [];
  for (let i = 0; i < RUNS; i++) {
    const index = 300 + i * 20;
    await execute(
      s,
      `const card = document.querySelector('.order-list').children[arguments[0]];
       card.scrollIntoView({block: 'center'});
       [...card.querySelectorAll('.order-card-actions button')].find((x) => x.textContent === '锁单')
         .setAttribute('data-bench', 'lock');`,
      [index],
    );
    await execute(s, AFTER_ACTION, [index]);
    await click(s, await find(s, '[data-bench=lock]'));
    await waitFor(async () => (await execute(s, 'return window.__bench.after')) !== null, 10000, 50);
    afterAction.push(await execute(s, 'return window.__bench.after'));
    await execute(s, "document.querySelector('[data-bench]')?.removeAttribute('data-bench')");
  }
} finally {
  await closeApp(s);
}

const { row } = goalTable();
const md = `### Interface: long lists in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row('orders view, 500 cards: answer to the first screenful painted', ordersRender.map((r) => r.first), 50)}
${row('… to the animation frame after that one (the older, coarser end)', ordersRender.map((r) => r.first2))}
${row('orders view, 500 cards: answer to all 500 cards in the page and painted', ordersRender.map((r) => r.all), 1000)}
${row(`orders view, 500 cards: one countdown tick (${TICKS} ticks)`, ordersTick.ticks, 4)}
${row('claim feed, 1,000 rows: answer to the first screenful painted', feedRender.map((r) => r.first), 50)}
${row('… to the animation frame after that one (the older, coarser end)', feedRender.map((r) => r.first2))}
${row('claim feed, 1,000 rows: answer to all 1,000 rows in the page and painted', feedRender.map((r) => r.all), 1000)}
${row(`claim feed, 1,000 rows: one label tick (${TICKS} ticks)`, feedTick.ticks, 1)}
${row('orders view, 500 cards: after "锁单" on a card far down, the reload\'s answer to the list settled and painted', afterAction.map((r) => r.ms), 50)}

After the action (${RUNS} runs, cards 300 to ${300 + (RUNS - 1) * 20} of 500 under "跟单中", each reload answering 500 fresh records
equal to the last except the worked order's lock): card nodes re-created whose data did not change \
${afterAction.map((r) => r.recreated).join(', ')} (goal 0, counted by a mutation observer on the list: element nodes \
removed outside the worked card, or the worked card itself); worked card in view \
${afterAction.filter((r) => r.inView).length} of ${RUNS}; the pane's scroll kept ${afterAction.filter((r) => r.scrollKept).length} \
of ${RUNS}.

Rows of the claim feed changed by the ${TICKS} label ticks: ${feedTick.mutations} DOM mutations (goal 0: the tick redraws
the claim button only). Lists draw ${FIRST_ROWS} rows at once and grow by 60 rows after each frame; countdowns out of
view stop ticking until scrolled near. A render run switches to a tab with no rows and back, so the list is built anew
each time; the watch is set up in the page before the tab is pressed, and the times run from the moment the stand-in
bridge hands over the answer to the task after the frame that shows the rows (noticed at their commit), the frame's
style, layout and paint done; "the animation frame after that one" is the coarser end used before (the 1,000 ms goal
for the whole list is ours, not the issue's). A tick
runs from the one-second clock's interval callback to the end of that callback (the clock renders its subscribers inside
it), with a computed style and a layout read there so that style and layout count; the page's timer resolution is 1 ms.

${phaseTable(
  'Where the time goes (medians in ms; a render from the answer, a tick from the clock\'s callback):',
  { render: ordersRender, tick: ordersTick },
  { render: feedRender, tick: feedTick },
)}
${ordersTrial ? phaseTable(`The same run with this style sheet added: \`${TRIAL_CSS}\``, ordersTrial, feedTrial) : ''}
Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
summaryRow(
  `claim feed, 1,000 rows: rows changed by the ${TICKS} label ticks`,
  `${feedTick.mutations} DOM mutations`,
  '0',
  feedTick.mutations === 0,
);
summaryRow(
  `orders view and claim feed: ticks that changed the page after their own task (${TICKS} ticks each)`,
  `${ordersTick.late + feedTick.late}`,
  '0',
  ordersTick.late + feedTick.late === 0,
);
const recreated = afterAction.reduce((n, r) => n + r.recreated, 0);
const placeKept = afterAction.filter((r) => r.inView && r.scrollKept).length;
summaryRow(
  `orders view, 500 cards, after an action: cards re-created whose data did not change (${RUNS} actions)`,
  `${recreated}`,
  '0',
  recreated === 0,
);
summaryRow(
  'orders view, 500 cards, after an action: worked card in view and the scroll kept',
  `${placeKept} of ${RUNS}`,
  `${RUNS} of ${RUNS}`,
  placeKept === RUNS,
);
