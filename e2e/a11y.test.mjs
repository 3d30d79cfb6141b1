// The accessibility check itself, on fixture pages in the real window: a
// serious finding fails with the rule, the element and the help text; a
// contrast finding alone passes and lands in the report, once.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { execute } from './lib/webdriver.mjs';

const showFixture = (s, html) =>
  execute(s, 'document.body.innerHTML = arguments[0];', [`<main><h1>样例</h1>${html}</main>`]);

describe('accessibility check', () => {
  const home = privateHome('a11y');
  const report = join(home.base, 'contrast.txt');
  let s;
  before(async () => {
    s = await openApp(home);
  });
  after(async () => s && closeApp(s));

  it('fails on a nameless button and an unlabelled field, naming rule, element and help', async () => {
    await showFixture(s, '<button id="bare" type="button"></button><input id="loose">');
    await assert.rejects(checkA11y(s, 'fixture', { report }), (e) => {
      assert.match(e.message, /on fixture/);
      assert.match(e.message, /button-name \((serious|critical)\) at #bare: Buttons must have discernible text/);
      assert.match(e.message, /label \((serious|critical)\) at #loose: Form elements must have labels/);
      assert.match(e.message, /<input id="loose">/);
      return true;
    });
    assert.equal(existsSync(report), false, 'no contrast line without a contrast finding');
  });

  it('passes light-grey text and reports it once, with its colours and ratio', async () => {
    await showFixture(s, '<p id="faint" style="color:#c8c8c8;background:#ffffff">浅灰的字</p>');
    await checkA11y(s, 'grey page', { report });
    await checkA11y(s, 'grey page', { report });
    const lines = readFileSync(report, 'utf8').trimEnd().split('\n');
    assert.match(lines[0], /^# run /);
    assert.equal(lines.length, 2, lines.join('\n'));
    assert.match(lines[1], /^grey page\t#faint\t#c8c8c8 on #ffffff\t1\.\d+:1 \(needs 4\.5:1\)$/);
  });
});
