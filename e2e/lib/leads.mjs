// Helpers for driving the leads view in the real window, and for putting an
// account's demo leads back.
import { backendCommand, waitElement, waitText } from './frame.mjs';
import { click, execute, waitFor } from './webdriver.mjs';

/** Puts the account's demo leads, feedbacks and exclusions back to a fresh seed. */
export function resetLeads(username) {
  backendCommand('--reset-leads', username);
}

/** Clicks a button of the leads view's header rows (group, channel or scope tabs) by its label. */
export async function chooseLeadsTab(s, label) {
  await click(s, await waitElement(s, '.leads-view .subnav button, .leads-view .tabs button', label));
}

/** The list rows: name, full text, whether selected. */
export async function leadRows(s) {
  return execute(
    s,
    `return [...document.querySelectorAll('.leads-view .lead-row')].map((r, i) => ({
       i,
       name: r.querySelector('.card-title')?.textContent ?? '',
       text: r.textContent,
       active: r.classList.contains('active'),
     }));`,
  );
}

/** Waits for rows (or the empty text) once the list has settled. */
export async function leadsSettled(s) {
  await waitFor(
    () =>
      execute(
        s,
        `const v = document.querySelector('.leads-view');
         if (!v) return false;
         const empty = v.querySelector('.pane .empty');
         return v.querySelector('.lead-row') !== null || (empty !== null && empty.textContent !== '加载中…');`,
      ),
    15000,
  );
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** Selects the i-th row and waits until it is the active one. */
export async function openLeadRow(s, i) {
  const el = await execute(s, `return document.querySelectorAll('.leads-view .lead-row')[arguments[0]];`, [i]);
  await click(s, el[ELEMENT]);
  await waitFor(() =>
    execute(s, `return document.querySelectorAll('.leads-view .lead-row')[arguments[0]].classList.contains('active');`, [
      i,
    ]),
  );
}

export async function leadBanner(s, expected, tone = 'ok') {
  await waitText(s, `.leads-view .banner.${tone}, .leads-view .lead-detail .banner.${tone}`, expected);
}
