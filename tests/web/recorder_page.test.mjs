// The recorder page in headless Chromium against the real routes on a scripted desktop.
// Every test gets a fresh service and page; the browser is shared.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { usePageSession, startService, eventually, textOf, expectText, screenshot } from './harness.mjs';

let browser;
let service;
let page;

const session = usePageSession({ before, after, beforeEach, afterEach }, (open) => ({ browser, service, page } = open));

const entries = () => page.locator('#entries .entry');
const entry = (n) => entries().nth(n - 1);
const mode = (name) => page.locator(`.mode[data-mode="${name}"]`);

async function pointAt(node) {
  await service.call('/__test/point', { node });
  await expectText(page.locator('#p-name'), new RegExp(`^${node}$`));
}

// Arms a mode through its keyboard shortcut and presses on the element under the pointer.
async function record(key, modeName, count) {
  await page.keyboard.press(key);
  await eventually(async () => assert.equal(await mode(modeName).getAttribute('aria-pressed'), 'true'));
  await service.call('/__test/press');
  await eventually(async () => assert.equal(await entries().count(), count));
}

async function serviceList() { return service.json('/getClicks'); }

describe('under the pointer', () => {
  test('follows the scripted pointer, one poll at a time, and pauses while hidden', async () => {
    // A poll already under way when counting starts ends without having been counted.
    const inFlight = new Set();
    let most = 0;
    let polls = 0;
    const isPoll = (r) => r.url().endsWith('/getAppByMouse');
    page.on('request', (r) => { if (isPoll(r)) { inFlight.add(r); polls += 1; most = Math.max(most, inFlight.size); } });
    const done = (r) => { inFlight.delete(r); };
    page.on('requestfinished', done);
    page.on('requestfailed', done);

    await expectText(page.locator('#p-type'), /^Button$/);
    await expectText(page.locator('#p-window'), /^Orders — Northwind$/);
    await expectText(page.locator('#p-app'), /^orders\.exe$/);
    assert.match(await page.locator('#p-thumb').getAttribute('src'), /^data:image\/png;base64,iVBOR/);
    await expectText(page.locator('#rtt'), /^\d+ ms$/);
    await expectText(page.locator('#pointer-age'), /^Same record · /);
    await screenshot(page, '01-live-panel');

    await pointAt('Envío');
    await expectText(page.locator('#p-type'), /^CheckBox$/);
    await expectText(page.locator('#p-class'), /^CheckBox$/);
    await eventually(async () => assert.deepEqual(await page.locator('#p-path li').evaluateAll((lis) => lis.map((li) => li.title)),
      ['\u2068Window\u2069 “\u2068Orders — Northwind\u2069”', '\u2068Pane\u2069 “\u2068Order form\u2069”']));
    await pointAt('Print');
    await expectText(page.locator('#p-window'), /^Invoice$/);
    await expectText(page.locator('#p-app'), /^billing\.exe$/);
    assert.equal(most, 1, 'polls overlapped');

    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await expectText(page.locator('#link-text'), /Paused/);
    const whileHidden = polls;
    await page.waitForTimeout(1000);
    assert.ok(polls - whileHidden <= 1, `polled ${polls - whileHidden} times while hidden`);
    await page.evaluate(() => {
      delete document.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await pointAt('Save');
    await expectText(page.locator('#link-text'), /^Live$/);
  });

  test('"Frame on screen" follows the polls, is kept by the browser and goes with the page', async () => {
    const frame = async () => (await service.json('/__test/frame')).frame;
    const box = page.locator('#p-frame');
    assert.equal(await box.isChecked(), true);
    await pointAt('Print');
    await eventually(async () => assert.ok((await frame()).includes('frame Print')));
    await eventually(async () => assert.equal((await frame()).at(-1), 'again'));

    // Off: at once on the service, and no poll frames anything after it.
    await box.press('Space');
    await eventually(async () => assert.equal((await service.json('/getState')).live_frame, false));
    assert.equal((await frame()).at(-1), 'hide');
    const offAt = (await frame()).length;
    await pointAt('Save');
    // Two polls answered after the move, each of which would have framed it.
    for (let i = 0; i < 2; i += 1) await page.waitForResponse((r) => r.url().endsWith('/getAppByMouse'));
    assert.equal((await frame()).length, offAt);

    // Kept across a reload; a service that starts with the frame on is put back to off.
    await page.reload();
    await expectText(page.locator('#p-name'), /^Save$/);
    assert.equal(await box.isChecked(), false);
    await service.call('/setLiveFrame', { on: 1 });
    await eventually(async () => assert.equal((await service.json('/getState')).live_frame, false));

    // On again; the hidden page, whose live view pauses, takes the frame off.
    await box.check();
    await eventually(async () => assert.equal((await service.json('/getState')).live_frame, true));
    await eventually(async () => assert.equal((await frame()).at(-1) === 'again' || (await frame()).at(-1) === 'frame Save', true));
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await eventually(async () => assert.equal((await frame()).at(-1), 'hide'));
    await page.evaluate(() => {
      delete document.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await eventually(async () => assert.equal((await service.json('/getState')).live_frame, true));
    assert.equal(await page.evaluate(() => localStorage.getItem('recorder.liveFrame')), '1');
  });

  test('"Frame on screen" asked for while a call is under way is sent when it ends', async () => {
    const frame = async () => (await service.json('/__test/frame')).frame;
    const box = page.locator('#p-frame');
    await pointAt('Print');
    await eventually(async () => assert.ok((await frame()).includes('frame Print')));
    await box.press('Space');
    await eventually(async () => assert.equal((await service.json('/getState')).live_frame, false));

    // Each call is held until let go: turned on, then the page hidden while that call is out.
    let letGo;
    const held = new Promise((resolve) => { letGo = resolve; });
    let calls = 0;
    await page.route('**/setLiveFrame', async (route) => { calls += 1; await held; await route.continue(); });
    await box.press('Space');
    await eventually(async () => assert.equal(calls, 1));
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    letGo();
    await eventually(async () => assert.equal(calls, 2));
    await eventually(async () => assert.equal((await service.json('/getState')).live_frame, false));
    assert.equal((await frame()).at(-1), 'hide');
    await page.unroute('**/setLiveFrame');
  });

  test('a kept record keeps its age; a new capture says so', async () => {
    await pointAt('Customer');
    await expectText(page.locator('#pointer-age'), /New capture/, 1400);
    // A failing capture repeats the last record, which only grows older.
    await service.call('/__test/fail', { op: 'getExecutable', text: 'Access is denied' });
    await service.call('/__test/point', { node: 'Save' });
    await expectText(page.locator('#pointer-age'), /^Same record · [2-9] s$/, 6000);
    await expectText(page.locator('#p-name'), /^Customer$/);
  });

  test('a capture without a thumbnail still names the element, live and recorded', async () => {
    await service.call('/__test/fail', { op: 'captureElementImage', text: 'no pixels' });
    await pointAt('Shipping');
    await expectText(page.locator('#p-type'), /^ComboBox$/);
    assert.ok(await page.locator('#p-thumb').isHidden());
    await expectText(page.locator('#p-thumb-none'), /No image of this element/);
    await record('c', 'click', 1);
    await expectText(entry(1), /Click\s*Shipping\s*ComboBox.*No image|No image.*Click\s*Shipping\s*ComboBox/);
  });
});

describe('capture modes', () => {
  test('arming Click and a press adds an entry and disarms Click, under localhost too', async () => {
    // The page's own origin under either loopback name passes the service's origin check.
    await page.goto(`http://localhost:${service.port}/?_=2026-12-18 12:00:00`);
    await expectText(page.locator('#p-name'), /^Save$/);
    await record('c', 'click', 1);
    await expectText(entry(1), /Click\s*Save\s*Button/);
    await expectText(entry(1).locator('.entry-where'), /^Orders — Northwind · orders\.exe$/);
    await eventually(async () => assert.equal(await mode('click').getAttribute('aria-pressed'), 'false'));
    await expectText(page.locator('#mode-status'), /Recorded Click on “Save” as #1/);
    assert.equal(await textOf(mode('click').locator('.mode-state')), 'Taken');
    assert.equal((await serviceList()).length, 1);
    // "Taken" is a moment's note, not a state.
    await eventually(async () => assert.equal(await page.locator('.mode.took').count(), 0), 4000);
  });

  test('set text shows the prompt answer; get text and select item record their actions', async () => {
    await pointAt('Customer');
    await mode('setText').click();
    await eventually(async () => assert.equal(await mode('setText').getAttribute('aria-pressed'), 'true'));
    await service.call('/__test/press');
    await eventually(async () => assert.equal(await entries().count(), 1));
    await expectText(page.locator('#mode-status'), /Type its text in the dialog/);
    await expectText(entry(1).locator('.entry-text'), /the text dialog may still be open/);
    await service.call('/__test/answer', { text: 'Alfreds "Futterkiste"' });
    await expectText(entry(1).locator('.entry-text'), /Text\s*Alfreds "Futterkiste"/);
    await expectText(page.locator('#mode-status'), /Entry #1 has its text/);

    await pointAt('Print');
    await record('g', 'getText', 2);
    await pointAt('Shipping');
    await record('s', 'selectItem', 3);
    const actions = (await serviceList()).map((e) => e.module.module);
    assert.deepEqual(actions, ['SetValue', 'GetValue', 'SelectItem']);
    await expectText(entry(2), /Get text\s*Print/);
    await expectText(entry(3), /Select item\s*Shipping\s*ComboBox/);
    await screenshot(page, '02-recorded-list');
  });

  test('continuous recording shows its state until Esc', async () => {
    await page.keyboard.press('r');
    await eventually(async () => assert.ok(await page.locator('#recording-bar').isVisible()));
    await service.call('/__test/press');
    await service.call('/__test/press');
    await eventually(async () => assert.equal(await entries().count(), 2));
    await screenshot(page, '03-recording');
    assert.match(await page.title(), /Recording/);
    // Esc in the page: the real key hook sees it too, the scripted one is told.
    await page.keyboard.press('Escape');
    await service.call('/__test/key', { name: 'esc' });
    await eventually(async () => assert.ok(!(await page.locator('#recording-bar').isVisible())));
    assert.equal(await page.title(), 'Action Recorder');
    await service.call('/__test/press');
    await page.waitForTimeout(700);
    assert.equal((await serviceList()).length, 2);
    // Entries that were there before the page loaded are not reported as just taken.
    await page.reload();
    await eventually(async () => assert.equal(await entries().count(), 2));
    assert.equal(await textOf(page.locator('#mode-status')), '');
    assert.equal(await page.locator('.mode.took').count(), 0);
  });
});

describe('the service state', () => {
  // Replies of /getState that the page received from now on.
  function countStates() {
    const seen = { n: 0 };
    page.on('requestfinished', (r) => { if (r.url().endsWith('/getState')) seen.n += 1; });
    return seen;
  }

  test('Escape on the desktop ends "Recording" on the page within one poll', async () => {
    await page.keyboard.press('r');
    await eventually(async () => assert.ok(await page.locator('#recording-bar').isVisible()));
    assert.match(await page.title(), /● Recording/);
    const states = countStates();
    // Pressed in another application: only the service's key hook sees it.
    await service.call('/__test/key', { name: 'esc' });
    await eventually(async () => assert.equal(await page.title(), 'Action Recorder'));
    // One reply may have been asked for before the key; the next one shows it.
    assert.ok(states.n <= 2, `shown after ${states.n} state replies`);
    assert.ok(!(await page.locator('#recording-bar').isVisible()));
    assert.equal(await mode('record').getAttribute('aria-pressed'), 'false');
    await expectText(page.locator('#mode-status'), /Recording stopped/);
  });

  test('arming and list changes made elsewhere show within one poll', async () => {
    await record('c', 'click', 1);
    let states = countStates();
    await service.call('/setText');  // another tab
    await eventually(async () => assert.equal(await mode('setText').getAttribute('aria-pressed'), 'true'));
    assert.ok(states.n <= 2, `armed after ${states.n} state replies`);
    assert.equal(await page.title(), 'Armed · Action Recorder');
    await service.call('/__test/press');
    await eventually(async () => assert.equal(await entries().count(), 2));
    assert.equal(await mode('setText').getAttribute('aria-pressed'), 'false');
    await service.call('/__test/answer', { text: 'typed' });
    await expectText(entry(2).locator('.entry-text'), /typed/);
    states = countStates();
    await service.call('/trash');
    await eventually(async () => assert.equal(await entries().count(), 0));
    assert.ok(states.n <= 2, `cleared after ${states.n} state replies`);
    // Nothing changed: the list is not fetched again.
    let fetched = 0;
    page.on('request', (r) => { if (r.url().endsWith('/getClicks')) fetched += 1; });
    await page.waitForTimeout(1200);
    assert.equal(fetched, 0);
  });
});

describe('a long recording', () => {
  test('only the entries near the screen are drawn; appends and edits elsewhere show', async () => {
    await service.call('/__test/recordMany', { count: '1200' });
    await expectText(page.locator('#list-count'), /^1200$/, 15000);
    const drawn = await entries().count();
    assert.ok(drawn > 0 && drawn < 100, `${drawn} entries drawn`);
    await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
    await eventually(async () => assert.equal(await entries().last().getAttribute('aria-posinset'), '1200'));
    await expectText(entries().last().locator('.entry-num'), /^1200$/);

    await service.call('/setClick');
    await service.call('/__test/press');
    await expectText(page.locator('#list-count'), /^1201$/);
    await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
    await eventually(async () => assert.equal(await entries().last().getAttribute('aria-posinset'), '1201'));

    // An edit in another page of the list (the third of 500), made elsewhere.
    await service.call('/itemName', { name: 'edited elsewhere', position: '1100' });
    // Up the list until entry 1101 is drawn.
    await page.evaluate(async () => {
      for (let i = 0; i < 400 && !document.querySelector('.entry[aria-posinset="1101"]'); i += 1) {
        scrollBy(0, -200);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
    });
    await expectText(page.locator('.entry[aria-posinset="1101"] .entry-text'), /edited elsewhere/);
    await page.evaluate(() => scrollTo(0, 0));
    await eventually(async () => assert.equal(await entries().first().getAttribute('aria-posinset'), '1'));
    assert.ok(await entries().count() < 100);
  });
});

describe('editing the list', () => {
  test('changes a text through /changeText, sending the text the page showed', async () => {
    await pointAt('Customer');
    await record('t', 'setText', 1);
    await service.call('/__test/answer', { text: 'first' });
    await expectText(entry(1).locator('.entry-text'), /first/);

    await entry(1).getByRole('button', { name: 'Edit the text of entry 1' }).click();
    const input = entry(1).getByRole('textbox', { name: 'Text of entry 1' });
    await input.fill('second');
    await screenshot(page, '04-editing');
    await input.press('Enter');
    await expectText(entry(1).locator('.entry-text'), /second/);
    assert.equal((await serviceList())[0].text, 'second');

    // Someone else changes the text while the editor is open: the page's edit is refused.
    await entry(1).getByRole('button', { name: 'Edit the text of entry 1' }).click();
    await service.call('/changeText', { text: 'second', position: '0', newText: 'elsewhere' });
    await entry(1).getByRole('textbox').fill('mine');
    await entry(1).getByRole('button', { name: 'Save' }).click();
    await expectText(page.locator('#toasts'), /had changed meanwhile/);
    await expectText(entry(1).locator('.entry-text'), /elsewhere/);
    assert.equal((await serviceList())[0].text, 'elsewhere');
  });

  test('names a select-item entry through /itemName, and Esc cancels an edit', async () => {
    await pointAt('Shipping');
    await record('s', 'selectItem', 1);
    const edit = entry(1).getByRole('button', { name: 'Edit the item of entry 1' });
    await edit.click();
    await entry(1).getByRole('textbox', { name: 'Item of entry 1' }).fill('Express');
    await page.keyboard.press('Enter');
    await expectText(entry(1).locator('.entry-text'), /Item\s*Express/);
    // Esc in the editor also reaches the key hook, which ends recording.
    await page.keyboard.press('r');
    await eventually(async () => assert.ok(await page.locator('#recording-bar').isVisible()));
    await edit.click();
    await entry(1).getByRole('textbox').fill('discarded');
    await page.keyboard.press('Escape');
    await service.call('/__test/key', { name: 'esc' });
    await expectText(entry(1).locator('.entry-text'), /Express/);
    // The page shows what the service's key hook did, at its next poll.
    await eventually(async () => assert.ok(!(await page.locator('#recording-bar').isVisible())));
    assert.equal((await serviceList())[0].text, 'Express');
  });

  test('removes both entries of one capture after telling the user', async () => {
    await pointAt('Customer');
    await record('c', 'click', 1);
    await pointAt('Save');
    await record('c', 'click', 2);
    await record('c', 'click', 3);
    await expectText(entry(2).locator('.entry-note'), /Same capture as #3/);

    await entry(3).getByRole('button', { name: 'Remove entry 3' }).click();
    const dialog = page.getByRole('dialog');
    await expectText(dialog, /Entries #2 and #3 were recorded from one capture/);
    await screenshot(page, '05-remove-confirm');
    await dialog.getByRole('button', { name: 'Remove 2 entries' }).click();
    await eventually(async () => assert.equal(await entries().count(), 1));
    await expectText(page.locator('#toasts'), /Removed entries #2 and #3/);
    await expectText(entry(1), /Customer/);
    assert.deepEqual((await serviceList()).map((e) => e.parent.at(-1).title), ['Customer']);

    // A single entry goes at once.
    await entry(1).getByRole('button', { name: 'Remove entry 1' }).click();
    await eventually(async () => assert.equal(await entries().count(), 0));
    assert.ok(await page.locator('#list-empty').isVisible());
  });

  test('clears the list at once; Undo and Redo, by button and by key, take it back and again', async () => {
    await record('c', 'click', 1);
    await pointAt('Print');
    await record('c', 'click', 2);
    const before = await serviceList();
    await page.getByRole('button', { name: 'Clear all' }).click();
    await eventually(async () => assert.equal(await entries().count(), 0));
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.deepEqual(await serviceList(), []);
    await expectText(page.locator('#list-count'), /^0$/);
    await expectText(page.locator('#toasts'), /Undo \(Ctrl\+Z\) brings it back/);

    await page.getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => assert.equal(await entries().count(), 2));
    assert.deepEqual(await serviceList(), before);
    await page.keyboard.press('Control+Shift+Z');
    await eventually(async () => assert.equal(await entries().count(), 0));
    await page.keyboard.press('Control+z');
    await eventually(async () => assert.equal(await entries().count(), 2));
    await page.getByRole('button', { name: 'Redo' }).click();
    await eventually(async () => assert.equal(await entries().count(), 0));
    await page.keyboard.press('Control+y');
    await expectText(page.locator('#toasts'), /Nothing to redo/);
  });

  test('moves an entry with Alt+Up and Alt+Down, its capture with Shift, and by dragging', async () => {
    await pointAt('Customer');
    await record('c', 'click', 1);
    await pointAt('Print');
    await record('c', 'click', 2);
    await pointAt('Save');
    await record('c', 'click', 3);
    await record('c', 'click', 4);
    const names = async () => (await serviceList()).map((e) => e.control.name);
    assert.deepEqual(await names(), ['Customer', 'Print', 'Save', 'Save']);

    await entry(1).getByRole('button', { name: 'Highlight entry 1' }).focus();
    await page.keyboard.press('Alt+ArrowDown');
    await eventually(async () => assert.deepEqual(await names(), ['Print', 'Customer', 'Save', 'Save']));
    // The focus went with the entry.
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Highlight entry 2'));
    await page.keyboard.press('Alt+ArrowUp');
    await eventually(async () => assert.deepEqual(await names(), ['Customer', 'Print', 'Save', 'Save']));
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Highlight entry 1'));

    // Both entries of the capture move together.
    await entry(3).getByRole('button', { name: 'Highlight entry 3' }).focus();
    await page.keyboard.press('Alt+Shift+ArrowUp');
    await eventually(async () => assert.deepEqual(await names(), ['Customer', 'Save', 'Save', 'Print']));

    // Dragged onto the first entry's place.
    await entry(4).dragTo(entry(1));
    await eventually(async () => assert.deepEqual(await names(), ['Print', 'Customer', 'Save', 'Save']));
    await expectText(entry(1), /Print/);

    // A move is an edit like any: Undo takes it back.
    await page.keyboard.press('Control+z');
    await eventually(async () => assert.deepEqual(await names(), ['Customer', 'Save', 'Save', 'Print']));

    // Another entry focused while a move is on its way keeps the focus.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/moveEvent', async (route) => { await held; await route.continue(); });
    // The page shows the undone list first (a row redrawn under the focus hands it on).
    await expectText(entry(1), /Customer/);
    await expectText(entry(4), /Print/);
    await entry(1).getByRole('button', { name: 'Highlight entry 1' }).focus();
    await page.keyboard.press('Alt+ArrowDown');
    await entry(4).getByRole('button', { name: 'Highlight entry 4' }).focus();
    release();
    await eventually(async () => assert.deepEqual(await names(), ['Save', 'Customer', 'Save', 'Print']));
    await expectText(entry(2), /Customer/);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Highlight entry 4');
    await page.unroute('**/moveEvent');
  });

  test('says once how many entries came back, and warns while the journal cannot be written', async () => {
    let journalOk = true;
    await page.route('**/getState', async (route) => {
      const reply = await route.fetch();
      const state = await reply.json();
      state.restored = 3;
      state.journal_ok = journalOk;
      await route.fulfill({ response: reply, body: JSON.stringify(state) });
    });
    await page.reload();
    await expectText(page.locator('#toasts'), /^3 entries restored from the last session/);
    journalOk = false;
    await expectText(page.locator('#toasts [role="alert"]'), /cannot be written to disk/);
    await screenshot(page, '06-journal-warning');
    journalOk = true;
    await eventually(async () => assert.equal(await page.locator('#toasts [role="alert"]').count(), 0));
    await expectText(page.locator('#toasts'), /written to disk again/);
    assert.equal(await page.locator('#toasts').getByText('entries restored').count() <= 1, true);
  });
});

describe('element checks', () => {
  test('checks found and gone, one and all, and highlights an entry', async () => {
    await record('c', 'click', 1);
    await pointAt('Print');
    await record('c', 'click', 2);

    await page.getByRole('button', { name: 'Check all' }).click();
    await expectText(entry(1).locator('.check'), /^Found$/);
    await expectText(entry(2).locator('.check'), /^Found$/);
    await expectText(page.locator('#toasts'), /All 2 recorded elements were found/);

    await service.call('/__test/close', { node: 'Print' });
    await entry(2).getByRole('button', { name: 'Check entry 2' }).click();
    await expectText(entry(2).locator('.check'), /^Gone$/);
    await expectText(entry(1).locator('.check'), /^Found$/);

    await entry(1).getByRole('button', { name: 'Highlight entry 1' }).click();
    await eventually(async () => {
      const focused = await service.json('/__test/count', { op: 'focusElement', node: 'Orders — Northwind' });
      const outlined = await service.json('/__test/count', { op: 'drawOutline', node: 'Save' });
      assert.deepEqual([focused.count, outlined.count], [1, 1]);
    });
    await screenshot(page, '07-checked');
  });
});

describe('texts of applications', () => {
  // Every visible occurrence of `probe` is laid out left to right, first letter first.
  const reversed = (probe) => page.evaluate((word) => {
    const bad = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      for (let at = n.data.indexOf(word); at >= 0; at = n.data.indexOf(word, at + 1)) {
        const box = (i) => { const r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + 1); return r.getBoundingClientRect(); };
        const first = box(at);
        const last = box(at + word.length - 1);
        if (first.width === 0 || last.width === 0) continue;
        if (first.left >= last.left) bad.push(n.parentElement.className || n.parentElement.id || n.parentElement.tagName);
      }
    }
    return bad;
  }, probe);

  test('an unterminated right-to-left override in a name or title reorders nothing after it', async () => {
    await service.call('/__test/rename', { node: 'Orders — Northwind', name: '\u202eNorthwind' });
    await service.call('/__test/rename', { node: 'Order form', name: '\u202eform' });
    await service.call('/__test/rename', { node: 'Save', name: '\u202eSave' });
    await pointAt('Print');
    await service.call('/__test/point', { node: 'Save' });
    await expectText(page.locator('#p-name'), /^\u202eSave$/);
    await record('c', 'click', 1);
    await page.keyboard.press('b');
    await expectText(page.locator('#bot-message'), /Generated at/);
    await expectText(page.locator('#bot-outline'), /orders\.exe/);
    // The program after the window title (live panel, entry, outline), the type after the
    // name (outline), the page's own words after a crumb.
    for (const probe of ['orders.exe', 'Button', 'Pane']) {
      await eventually(async () => assert.deepEqual(await reversed(probe), [], probe));
    }
    // Every isolated text keeps its own characters and the page's text holds no marks.
    await expectText(entry(1).locator('.entry-where'), /^\u202eNorthwind · orders\.exe$/);
    assert.equal(await page.locator('#bot-json').evaluate((el) => el.textContent.includes('\u202e')), false);
    assert.match(await page.locator('#bot-json').textContent(), /\\u202eSave/);
  });
});

describe('selector health', () => {
  test('entries show unique, N matches with the level, and not found; the live panel checks once per capture', async () => {
    const checks = [];
    page.on('request', (r) => { if (r.url().endsWith('/checkSelector')) checks.push(r.postData() ?? ''); });
    // The live panel: a unique control, then one of two unnamed fields.
    await expectText(page.locator('#p-health'), /^Selector: unique$/);
    await service.call('/__test/point', { node: 'Note 1' });
    await expectText(page.locator('#p-health'), /^Selector: 2 matches · 2 unnamed Edit in 'Invoice'$/);
    // Polls that repeat the same record check nothing again (the first capture's check
    // went out before this test listened).
    const live = checks.filter((b) => b === '').length;
    assert.equal(live, 1);
    const polls = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/getAppByMouse')).length);
    await eventually(async () => assert.ok(await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((e) => e.name.endsWith('/getAppByMouse')).length) >= polls + 4));
    assert.equal(checks.filter((b) => b === '').length, live);

    // A new entry is checked as it comes.
    await record('c', 'click', 1);
    await expectText(entry(1).locator('.health'), /^2 matches$/);
    await expectText(entry(1).locator('.entry-health'), /^2 unnamed Edit in 'Invoice'$/);
    await pointAt('Save');
    await record('c', 'click', 2);
    await expectText(entry(2).locator('.health'), /^unique$/);
    assert.equal(await entry(2).locator('.entry-health').count(), 0);
    await screenshot(page, '14-selector-health');

    // After the window closes, Check all finds neither entry of it.
    await service.call('/__test/close', { node: 'Invoice' });
    await page.getByRole('button', { name: 'Check all' }).click();
    await expectText(entry(1).locator('.health'), /^not found$/);
    await expectText(entry(1).locator('.entry-health'), /^no Window 'Invoice' in 'Desktop'$/);
    await expectText(entry(2).locator('.health'), /^unique$/);
    await expectText(page.locator('#toasts'), /1 of 2 recorded elements are gone\. 1 selector does not find exactly one element/);
  });

  test('an element that cannot be read leaves the check cut short, never final', async () => {
    await pointAt('Save');
    await record('c', 'click', 1);
    await expectText(entry(1).locator('.health'), /^unique$/);
    // A sibling that does not answer might have been a second match.
    await service.call('/__test/fail', { op: 'name', node: 'Customer', text: 'the application does not answer' });
    await entry(1).getByRole('button', { name: 'Check entry 1' }).click();
    await expectText(entry(1).locator('.health'), /^check cut short$/);
    await expectText(entry(1).locator('.entry-health'), /^\d+ elements? could not be read \(gone, or an application that does not answer\)/);
    // The live panel reads the same reply.
    await pointAt('Print');
    await pointAt('Save');
    await expectText(page.locator('#p-health'), /^Selector: check cut short · \d+ elements? could not be read/);
  });

  test('the download warns first when an entry is not unique', async () => {
    await service.call('/__test/point', { node: 'Note 2' });
    await expectText(page.locator('#p-health'), /2 matches/);
    await record('c', 'click', 1);
    await pointAt('Save');
    await record('c', 'click', 2);
    await page.keyboard.press('b');
    await expectText(page.locator('#bot-message'), /Generated at/);
    let downloads = 0;
    page.on('download', () => { downloads += 1; });
    await page.getByRole('button', { name: 'Download .json' }).click();
    const dialog = page.getByRole('dialog');
    await expectText(dialog, /An entry is not unique/);
    await expectText(dialog, /entry #1 \(2 matches: 2 unnamed Edit in 'Invoice'\)/);
    await screenshot(page, '15-download-warning');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      (async () => {
        await page.getByRole('button', { name: 'Download .json' }).click();
        await dialog.getByRole('button', { name: 'Download anyway' }).click();
      })(),
    ]);
    assert.match(download.suggestedFilename(), /^bot-\d{8}-\d{6}\.json$/);
    assert.equal(downloads, 1, 'the cancelled download went out');
  });

  test('a select-item entry without a text offers the item\'s own name in one click', async () => {
    await pointAt('Airmail');
    await record('s', 'selectItem', 1);
    await entry(1).getByRole('button', { name: 'Use the item\'s name Airmail as the item of entry 1' }).click();
    await expectText(entry(1).locator('.entry-text'), /Item\s*Airmail/);
    assert.equal((await serviceList())[0].text, 'Airmail');
    assert.equal(await entry(1).locator('.use-name').count(), 0);
  });

  test('a combo box clicked in select-item mode offers the item it shows, not its own name', async () => {
    // As Windows gives it: the combo box is named by its label, its value is the item.
    await service.call('/__test/value', { node: 'Shipping', value: 'Express' });
    await pointAt('Shipping');
    await record('s', 'selectItem', 1);
    await entry(1).getByRole('button', { name: 'Use the item\'s name Express as the item of entry 1' }).click();
    await expectText(entry(1).locator('.entry-text'), /Item\s*Express/);
    assert.equal((await serviceList())[0].text, 'Express');
    // A combo box that shows no item offers nothing (its label is no item).
    await service.call('/__test/value', { node: 'Shipping', value: '' });
    const asked = [];
    page.on('request', (r) => { if (r.url().endsWith('/getItemName')) asked.push(r.postData() ?? ''); });
    const answered = page.waitForResponse((r) => r.url().endsWith('/getItemName'));
    await record('s', 'selectItem', 2);
    assert.equal((await (await answered).json()).name, '');
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await expectText(entry(2).locator('.entry-text'), /Item\s*empty/);
    assert.equal(await entry(2).locator('.use-name').count(), 0);
    // What it shows now is asked again when the entry changes (a check of it here), not
    // when it is only drawn again (another entry recorded).
    await service.call('/__test/value', { node: 'Shipping', value: 'Standard' });
    await entry(2).getByRole('button', { name: 'Check entry 2' }).click();
    await entry(2).getByRole('button', { name: 'Use the item\'s name Standard as the item of entry 2' }).waitFor();
    const askedBefore = asked.length;
    await pointAt('Save');
    await record('c', 'click', 3);
    assert.equal(asked.length, askedBefore, `asked again: ${asked.slice(askedBefore)}`);
    await entry(2).getByRole('button', { name: 'Use the item\'s name Standard as the item of entry 2' }).waitFor();
  });
});

describe('the selector in view', () => {
  test('levels from the window down with the ambiguous one marked; Copy selector gives the bot\'s text', async () => {
    await record('c', 'click', 1);
    await expectText(entry(1).locator('.el-id'), /^\u2068?save\u2069?$/);
    await service.call('/__test/point', { node: 'Note 1' });
    await expectText(page.locator('#p-name'), /^\(no name\)$/);
    await record('c', 'click', 2);
    await expectText(entry(2).locator('.health'), /2 matches/);
    await entry(2).getByRole('button', { name: 'Show the selector of entry 2' }).click();
    const levels = entry(2).locator('.levels li');
    await eventually(async () => assert.deepEqual(await levels.evaluateAll((lis) => lis.map((li) => li.textContent.replace(/[\u2066-\u2069]/g, ''))),
      ['WindowInvoiceInvoiceWnd', 'Edit(no name)Editambiguous']));
    assert.match(await levels.nth(1).getAttribute('aria-label'), /ambiguous, 2 unnamed Edit in 'Invoice'/);
    await screenshot(page, '14-selector-levels');

    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.base });
    await entry(2).getByRole('button', { name: 'Copy the selector of entry 2' }).click();
    await expectText(page.locator('#toasts'), /The selector of entry 2 was copied/);
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, (await service.json('/getSelector', { position: '1' })).selector);
    assert.deepEqual(JSON.parse(copied), (await serviceList())[1].element);
    const bot = await service.json('/getBot');
    const commands = bot.project.commands[1].children.map((c) => c.command);
    assert.ok(commands.some((c) => c.includes(`"Selector":"${copied.replaceAll('"', '\\"')}"`)), 'not the text of the bot');

    // The live panel: the element under the pointer, level by level.
    await pointAt('Save');
    await page.getByRole('button', { name: 'Selector', exact: true }).click();
    await eventually(async () => assert.deepEqual(await page.locator('#p-levels li').evaluateAll((lis) => lis.map((li) => li.textContent.replace(/[\u2066-\u2069]/g, ''))),
      ['WindowOrders — NorthwindOrdersForm', 'PaneOrder formPane', 'ButtonSaveButton']));
    await page.locator('#p-copy').click();
    await expectText(page.locator('#toasts'), /selector of the element under the pointer was copied/);
    assert.deepEqual(JSON.parse(await page.evaluate(() => navigator.clipboard.readText())), (await service.json('/getAppByMouse')).element);
  });
});

describe('the bot', () => {
  test('warns in one line about set-text and select-item entries with an empty text, with a jump to the first', async () => {
    await record('c', 'click', 1);
    await pointAt('Customer');
    await record('t', 'setText', 2);
    await service.call('/__test/answer', { text: '' });
    await pointAt('Shipping');
    await record('s', 'selectItem', 3);
    await page.keyboard.press('b');
    await expectText(page.locator('#bot-message'), /Generated at/);
    const line = page.locator('#bot-empty-texts');
    await expectText(line, /^Entries #2, #3 have an empty text: the bot types or selects nothing there\. Go to #2$/);
    await line.getByRole('button', { name: 'Go to #2' }).click();
    assert.equal(await page.evaluate(() => document.activeElement.closest('.entry')?.getAttribute('aria-label')),
      'Entry 2: Set text on Customer');
    // Once the texts are given, the line goes.
    await page.keyboard.press('Enter');
    await entry(2).getByRole('textbox').fill('Ana');
    await page.keyboard.press('Enter');
    await expectText(entry(2).locator('.entry-text'), /Ana/);
    await page.keyboard.press('b');
    await expectText(line, /^Entry #3 has an empty text/);
  });

  test('is generated, shown, copied and downloaded as the service makes it', async () => {
    await page.getByRole('button', { name: /Generate/ }).click();
    await expectText(page.locator('#bot-message'), /Nothing recorded yet/);

    await record('c', 'click', 1);
    await pointAt('Customer');
    await record('t', 'setText', 2);
    await service.call('/__test/answer', { text: 'Ana "T" \\ Trujillo' });
    await expectText(entry(2).locator('.entry-text'), /Ana "T" \\ Trujillo/);
    await pointAt('Print');
    await record('g', 'getText', 3);

    await page.keyboard.press('b');
    await expectText(page.locator('#bot-message'), /3 actions in 2 windows, result variable text1/);
    const outline = await page.locator('#bot-outline li')
      .evaluateAll((lis) => lis.map((li) => [...li.children].map((c) => c.textContent).filter(Boolean).join(' ')));
    assert.deepEqual(outline, [
      'WindowScope Orders — Northwind · orders.exe',
      'If connected',
      'Click Save · Button',
      'SetValue Customer · Edit “Ana "T" \\ Trujillo”',
      'WindowScope Invoice · billing.exe',
      'GetValue Print · Button → text1',
    ]);
    await screenshot(page, '08-bot');

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Download .json' }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^bot-\d{8}-\d{6}\.json$/);
    const file = fs.readFileSync(await download.path(), 'utf8');
    // Two generations differ in their ids only.
    const withoutIds = (text) => text.replace(/"id": "[0-9a-f-]{36}"/g, '"id": ""');
    const fresh = await service.call('/getBot');
    assert.equal(withoutIds(file), withoutIds(fresh));
    assert.notEqual(file, fresh);

    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.base });
    await page.getByRole('button', { name: 'Copy' }).click();
    await expectText(page.locator('#toasts'), /copied/);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), file);

    await page.getByRole('tab', { name: 'JSON' }).click();
    await expectText(page.locator('#bot-json'), /"name": "app_connected"/);
    // Recording more makes the shown bot outdated.
    await record('c', 'click', 4);
    await expectText(page.locator('#bot-message'), /changed since this bot was generated/);
  });

  test('an entry the generator refuses gives a clear message, not a blank', async () => {
    await pointAt('Customer');
    await record('t', 'setText', 1);
    await service.call('/__test/answer', { text: 'x' });
    // An edit without newText leaves the text null, which generation refuses.
    await service.call('/changeText', { text: 'x', position: '0' });
    await expectText(entry(1).locator('.entry-text'), /none: the bot needs one/);
    await expectText(entry(1).locator('.entry-problem'), /it has no text/);
    await page.getByRole('button', { name: /Generate/ }).click();
    await expectText(page.locator('#bot-message'), /could not be generated: entry #1 has no text\. Edit or remove it/);
    assert.ok(await page.getByRole('button', { name: 'Download .json' }).isDisabled());
    await screenshot(page, '13-bot-refused');
  });
});

describe('errors', () => {
  test('a failing route is shown and the page recovers when it works again', async () => {
    await record('c', 'click', 1);
    await service.call('/__test/fail', { op: 'elementUnderPointer', text: 'pointer query refused' });
    await expectText(page.locator('#toasts [role="alert"]'), /pointer query refused/);
    await expectText(page.locator('#link-text'), /Service error/);
    await screenshot(page, '09-error');
    assert.equal(await entries().count(), 1, 'the recording view was lost');
    // While it keeps failing the page backs off instead of polling at full rate.
    let polls = 0;
    const count = (r) => { if (r.url().endsWith('/getAppByMouse')) polls += 1; };
    page.on('request', count);
    await page.waitForTimeout(2500);
    page.off('request', count);
    assert.ok(polls <= 5, `${polls} polls in 2.5 s while failing`);
    await service.call('/__test/heal');
    await expectText(page.locator('#link-text'), /^Live$/, 10000);
    assert.equal(await page.locator('#toasts [role="alert"]').count(), 0);

    // A failing check tells which entry, and is dismissible.
    await service.call('/__test/fail', { op: 'elementExists', text: 'bus gone' });
    await entry(1).getByRole('button', { name: 'Check entry 1' }).click();
    const alert = page.locator('#toasts [role="alert"]');
    await expectText(alert, /Could not check entry 1: .*bus gone/);
    await expectText(entry(1).locator('.check'), /Check failed/);
    await alert.getByRole('button', { name: 'Dismiss message' }).click();
    assert.equal(await alert.count(), 0);
  });

  test('keeps the list while the service is away and comes back by itself', async () => {
    await record('c', 'click', 1);
    await page.keyboard.press('t');
    await eventually(async () => assert.equal(await mode('setText').getAttribute('aria-pressed'), 'true'));
    const port = service.port;
    await service.stop();
    await expectText(page.locator('#link-text'), /No connection/, 6000);
    await expectText(page.locator('#list-stale'), /last received/, 12000);
    assert.equal(await entries().count(), 1);
    service = session.service = await startService(port);
    await expectText(page.locator('#link-text'), /^Live$/, 12000);
    // The new service has an empty recording and no armed mode, and the page shows that.
    await eventually(async () => assert.equal(await entries().count(), 0), 5000);
    assert.equal(await mode('setText').getAttribute('aria-pressed'), 'false');
    await expectText(page.locator('#mode-status'), /Arm the capture mode again/);
  });
});

describe('look', () => {
  test('at 360 px names, badges and buttons keep apart', async () => {
    await record('c', 'click', 1);
    await pointAt('Shipping');
    await record('s', 'selectItem', 2);
    await service.call('/__test/point', { node: 'Note 1' });
    await expectText(page.locator('#p-name'), /^\(no name\)$/);
    await record('c', 'click', 3);
    await expectText(entry(3).locator('.health'), /2 matches/);
    await page.setViewportSize({ width: 360, height: 800 });
    await screenshot(page, '13-narrow-360');
    const boxes = await page.locator('#entries .entry').evaluateAll((lis) => lis.map((li) => {
      const box = (el) => { const r = el.getBoundingClientRect(); return { l: r.left, r: r.right, t: r.top, b: r.bottom, w: r.width }; };
      return {
        name: box(li.querySelector('.el-name')),
        badges: [...li.querySelectorAll('.action, .el-type, .health, .check')].map(box),
        buttons: [...li.querySelectorAll('.entry-actions button, .use-name')].map(box),
        width: li.scrollWidth - li.clientWidth,
      };
    }));
    const apart = (a, b) => a.r <= b.l + 0.5 || b.r <= a.l + 0.5 || a.b <= b.t + 0.5 || b.b <= a.t + 0.5;
    boxes.forEach((e, i) => {
      assert.ok(e.name.w >= 24, `entry ${i + 1}: its name is ${e.name.w} px wide`);
      for (const other of [...e.badges, ...e.buttons]) assert.ok(apart(e.name, other), `entry ${i + 1}: the name overlaps`);
      for (const badge of e.badges) for (const button of e.buttons) assert.ok(apart(badge, button), `entry ${i + 1}: a badge overlaps a button`);
      assert.ok(e.width <= 0, `entry ${i + 1} scrolls sideways`);
    });
  });

  test('dark scheme and a narrow window', async () => {
    await record('c', 'click', 1);
    await pointAt('Customer');
    await record('t', 'setText', 2);
    await service.call('/__test/answer', { text: 'Alfreds Futterkiste' });
    await page.keyboard.press('s');
    await page.emulateMedia({ colorScheme: 'dark' });
    await screenshot(page, '10-dark');
    await page.setViewportSize({ width: 460, height: 900 });
    await screenshot(page, '11-narrow-dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await screenshot(page, '12-narrow-light');
    // Every control is reachable by keyboard with a visible focus ring.
    await page.keyboard.press('Tab');
    const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(ring, 'none');
  });
});
