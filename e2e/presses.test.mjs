// A press lands where the employee aimed, in the real window and with a real
// mouse (WebDriver pointer actions): a text selection dragged out of a
// dialog's field onto the backdrop keeps the dialog and what was typed, while
// a press on the backdrop closes it; and a tile of the workbench aimed at
// right after "返回" is the one the press opens, however late the home
// page's loads answer.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { HOLD_BRIDGE, privateHome, withApp } from './lib/app.mjs';
import {
  DEMO,
  backendCommand,
  resetAccount,
  saveScreenshot,
  sendKeys,
  signInWithPin,
  waitElement,
  waitGone,
} from './lib/frame.mjs';
import { chooseTab, openModule, openOrders, resetOrders } from './lib/orders.mjs';
import { click, driverRequest, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** Runs one chain of mouse actions (points in window coordinates), then lets every button go. */
async function mouse(s, steps) {
  const base = process.env.WEBDRIVER_URL.replace(/\/$/, '');
  const actions = steps.map((step) => {
    if (step.to) return { type: 'pointerMove', origin: 'viewport', x: step.to.x, y: step.to.y, duration: step.ms ?? 0 };
    return { type: step.down ? 'pointerDown' : 'pointerUp', button: 0 };
  });
  const path = `/session/${s.id}/actions`;
  await driverRequest(base, 'POST', path, {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
  await driverRequest(base, 'DELETE', path);
}

const press = (at) => [{ to: at }, { down: true }, { up: true }];
const drag = (from, to) => [{ to: from }, { down: true }, { to, ms: 250 }, { up: true }];

/** The middle of the element matching `css`, rounded to whole pixels. */
async function middleOf(s, css) {
  const at = await execute(
    s,
    `const e = document.querySelector(arguments[0]);
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    [css],
  );
  assert.ok(at, `nothing matches ${css}`);
  return at;
}

/** A point of the backdrop beside the dialog box, checked to be the backdrop itself. */
async function backdropPoint(s) {
  const at = await execute(
    s,
    `const box = document.querySelector('.modal').getBoundingClientRect();
     const at = { x: Math.round(box.left / 2), y: Math.round(box.top + box.height / 2) };
     return document.elementFromPoint(at.x, at.y)?.classList.contains('modal-back') ? at : null;`,
  );
  assert.ok(at, 'no bare backdrop beside the dialog');
  return at;
}

const noteDialog = (s) =>
  execute(
    s,
    `const d = document.querySelector('.modal[role="dialog"]');
     return d ? { title: d.getAttribute('aria-label'), text: d.querySelector('textarea')?.value ?? null } : null;`,
  );

describe('dialogs', needsBackend, () => {
  it('a selection dragged out of a field keeps the dialog and its text; a press on the backdrop closes it', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    resetOrders(account.username);
    await withApp(privateHome('presses-dialog'), async (s) => {
      await signInWithPin(s, account, '1357');
      await openOrders(s);
      await chooseTab(s, '跟单中');
      const noteButton = await waitFor(() =>
        execute(
          s,
          `return [...document.querySelectorAll('.order-card .order-card-actions button')]
             .find((b) => b.textContent === '备注' || b.textContent === '改备注') || null;`,
        ),
      );
      await click(s, noteButton[ELEMENT]);
      const field = await waitElement(s, '.modal textarea');
      const typed = '下午三点前到，走高速';
      await sendKeys(s, field, typed);
      const opened = await noteDialog(s);
      assert.ok(['备注', '改备注'].includes(opened.title), `the dialog is ${opened.title}`);
      assert.ok(opened.text.endsWith(typed), `the field reads ${opened.text}`);
      await checkA11y(s, 'note dialog');

      // Selecting the typed words from the field's middle out past the box.
      await mouse(s, drag(await middleOf(s, '.modal textarea'), await backdropPoint(s)));
      assert.deepEqual(await noteDialog(s), opened, 'the drag out of the field closed the dialog');
      // And the other way: from the backdrop into the field.
      await mouse(s, drag(await backdropPoint(s), await middleOf(s, '.modal textarea')));
      assert.deepEqual(await noteDialog(s), opened, 'the drag into the field closed the dialog');
      await saveScreenshot(s, 'presses-dialog-kept');

      await mouse(s, press(await backdropPoint(s)));
      await waitGone(s, '.modal-back');
    });
  });
});

// The home page's own loads, held back until the test lets them answer.
const HOME_LOADS = ['/me/work-done', '/me/todos', '/memos', '/reviews/pending'];

async function holdHomeLoads(s) {
  await execute(
    s,
    `${HOLD_BRIDGE}
     const paths = arguments[0];
     const post = kr.postMessage.bind(kr);
     const held = [];
     let holding = true;
     window.__heldLoads = () => held.length;
     window.__answerLoads = () => { holding = false; held.splice(0).forEach((send) => send()); };
     kr.postMessage = (m) => {
       if (holding && m.cmd === 'api_call' && m.args.method === 'GET' && paths.includes(m.args.path)) {
         return new Promise((resolve, reject) => held.push(() => post(m).then(resolve, reject)));
       }
       return post(m);
     };`,
    [HOME_LOADS],
  );
}

/** Where each tile of the home page is, by its title. */
const tilePlaces = (s) =>
  execute(
    s,
    `return Object.fromEntries([...document.querySelectorAll('.workbench-home .module')].map((m) => {
       const r = m.getBoundingClientRect();
       return [m.querySelector('b').textContent, [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]];
     }));`,
  );

/** Waits until the home page has drawn what its loads brought: figures, to-dos and memos. */
async function homeFilled(s) {
  await waitFor(() =>
    execute(
      s,
      `const home = document.querySelector('.workbench-home');
       const figures = [...home.querySelectorAll('.stat-grid .stat > :last-child')];
       const shown = (css) => [...home.querySelectorAll(css)].filter((e) => !e.closest('[aria-hidden="true"]'));
       return figures.length === 4 && figures.every((f) => f.textContent !== '—') &&
         shown('.todo-row').length > 0 && shown('.workbench-memos .memo-line').length > 0;`,
    ),
  );
}

describe('workbench tiles', needsBackend, () => {
  it('stay where they are while the home page loads, so a press aimed right after 返回 opens that tile', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    backendCommand('--reset-workbench', account.username);
    await withApp(privateHome('presses-tiles'), async (s) => {
      await signInWithPin(s, account, '2468');
      await openModule(s, '工作台');
      await homeFilled(s);
      const settled = await tilePlaces(s);

      // Out to a page and back while the home page's answers are held back.
      await click(s, await waitElement(s, '.workbench-home .module b', '通讯录'));
      const back = await waitElement(s, '.stage-head button', '返回');
      await holdHomeLoads(s);
      await click(s, back);
      await waitElement(s, '.workbench-home');
      await waitFor(async () => (await execute(s, 'return window.__heldLoads();')) === 3);
      assert.deepEqual(await tilePlaces(s), settled, 'the tiles sit elsewhere while the home page loads');
      await saveScreenshot(s, 'presses-tiles-loading');
      await checkA11y(s, 'workbench home while it loads');

      // The employee aims at 找司机 now; the answers land before the press does.
      const [left, top, width, height] = settled['找司机'];
      const aim = { x: Math.round(left + width / 2), y: Math.round(top + height / 2) };
      await execute(s, 'window.__answerLoads();');
      await homeFilled(s);
      assert.deepEqual(await tilePlaces(s), settled, 'the tiles moved when the answers landed');
      await mouse(s, press(aim));
      await waitElement(s, '.stage-head h1', '找司机');
    });
  });
});
