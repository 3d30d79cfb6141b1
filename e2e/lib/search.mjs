// Helpers for the quick search ("查找", Ctrl+K) in the real window: the
// shipper of the demo data that every area knows, and the dialog's results.
import assert from 'node:assert/strict';

import { backendCommand } from './frame.mjs';
import { resetLeads } from './leads.mjs';
import { resetOrders } from './orders.mjs';
import { execute, executeAsync, waitFor } from './webdriver.mjs';

export const SEARCH_DIALOG = '.modal.quick-search';

/**
 * Puts the account's orders, leads and address book back to their seed, in
 * that order: the leads and the book take one shipper from the orders.
 */
export function resetSearchAreas(username) {
  resetOrders(username);
  resetLeads(username);
  backendCommand('--reset-contacts', username);
}

/**
 * A number that the signed-in account's leads, address book and orders all
 * know: of the shippers in its book, the first that a lead's phone search
 * finds. Asked through the page's own bridge with its session, as the
 * screens ask. Answers the number and the names the book and the lead give.
 */
export async function sharedShipper(s) {
  const found = await executeAsync(
    s,
    `const done = arguments[arguments.length - 1];
     const token = JSON.parse(localStorage.getItem('kr.desktop.session')).token;
     const get = (path, query) => window.webkit.messageHandlers.kr.postMessage(
       {cmd: 'api_call', args: {method: 'GET', path, query, body: null, token}});
     (async () => {
       const book = (await get('/contacts', {kind: 'owner', q: '', scope: 'mine'})).items;
       const channels = (await get('/leads', {channel: 'a', scope: 'holding'})).channels
         .map((c) => c.key).filter((k) => k !== 'live');
       for (const c of book) {
         if (!/^1\\d{10}$/.test(c.phone)) continue;
         for (const channel of channels) {
           const query = channel === 'a1' ? {channel, phone: c.phone} : {channel, scope: 'open', phone: c.phone};
           const leads = (await get('/leads', query)).items;
           if (leads.length > 0) return {phone: c.phone, contact: c.name, lead: leads[0].contactName, channel};
         }
       }
       return null;
     })().then(done, (e) => done({error: String(e)}));`,
  );
  assert.ok(found && !found.error, `no shipper in lead, book and orders at once: ${JSON.stringify(found)}`);
  return found;
}

/** The dialog's groups once no call is out: title and each row's text, tags, lines and mark. */
export async function searchResults(s) {
  return waitFor(
    () =>
      execute(
        s,
        `const d = document.querySelector(arguments[0]);
         if (!d || d.querySelector('[role=status]').textContent === '查找中…') return null;
         return [...d.querySelectorAll('[role=group]')].map((g) => ({
           title: g.querySelector('.quick-search-group').textContent,
           rows: [...g.querySelectorAll('[role=option]')].map((o) => ({
             text: o.textContent,
             tags: [...o.querySelectorAll('.tag')].map((t) => t.textContent),
             meta: [...o.querySelectorAll('.meta')].map((m) => m.textContent),
             marked: o.getAttribute('aria-selected') === 'true',
           })),
         }));`,
        [SEARCH_DIALOG],
      ),
    15000,
  );
}
