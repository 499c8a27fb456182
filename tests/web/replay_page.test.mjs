// The page plays the recording step by step against the real routes on a scripted desktop.
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePageSession, eventually, expectText, screenshot } from './harness.mjs';

let browser;
let service;
let page;

usePageSession({ before, after, beforeEach, afterEach }, (open) => ({ browser, service, page } = open));

const entries = () => page.locator('#entries .entry');
const step = (n) => entries().nth(n - 1).locator('.step');
const count = async (op, node) => (await service.json('/__test/count', node ? { op, node } : { op })).count;

// Click entries on these elements, in order.
async function recordClicks(...nodes) {
  for (const [i, node] of nodes.entries()) {
    await service.call('/__test/point', { node });
    // The notes have no name of their own.
    await expectText(page.locator('#p-name'), node.startsWith('Note') ? /^\(no name\)$/ : new RegExp(`^${node}$`));
    await page.keyboard.press('c');
    await service.call('/__test/press');
    await eventually(async () => assert.equal(await entries().count(), i + 1));
  }
}

async function setPause(ms) {
  await page.locator('#step-pause').fill(String(ms));
  await page.locator('#step-pause').dispatchEvent('change');
}

describe('replaying the recording', () => {
  test('a run stops at the first missing step and says at which level', async () => {
    await recordClicks('Save', 'Print', 'Total');
    await setPause(0);
    await service.call('/__test/close', { node: 'Invoice' });
    await page.getByRole('button', { name: 'Play' }).click();
    await expectText(step(1), /^found and done$/);
    await expectText(step(2), /^missing at level 1$/);
    assert.equal(await step(3).count(), 0, 'the step after the missing one was played');
    await expectText(page.locator('#run-status'), /^Play stopped at step 2 of 3: missing at level 1 \(no Window 'Invoice' in 'Desktop'\)\.$/);
    assert.equal(await count('clickAt'), 1);
    assert.equal(await entries().count(), 3, 'the replay recorded an entry');
    await screenshot(page, '20-play-stopped');
  });

  test('checking finds without doing; an ambiguous step stops the run with its level', async () => {
    await recordClicks('Save', 'Note 1', 'Print');
    await setPause(0);
    await page.getByRole('button', { name: 'Check steps' }).click();
    await expectText(step(1), /^found$/);
    await expectText(step(2), /^ambiguous at level 2$/);
    assert.equal(await step(3).count(), 0);
    assert.equal(await count('clickAt'), 0);
    assert.equal(await count('drawOutline', 'Save'), 1);
    // Once the window is back to one such field, the whole recording checks out.
    await service.call('/__test/close', { node: 'Note 2' });
    await page.getByRole('button', { name: 'Check steps' }).click();
    await expectText(page.locator('#run-status'), /^Check steps: all 3 steps found\.$/);
    await expectText(step(3), /^found$/);
  });

  test('Stop and Esc end a run between steps, and the pause is remembered', async () => {
    await recordClicks('Save', 'Print');
    await setPause(4000);
    await page.getByRole('button', { name: 'Play' }).click();
    await expectText(step(1), /^found and done$/);
    await page.getByRole('button', { name: /^Stop/ }).click();
    await expectText(page.locator('#run-status'), /^Play stopped before step 2 of 2\.$/);
    assert.equal(await step(2).count(), 0);
    assert.equal(await count('clickAt'), 1);

    await page.reload();
    assert.equal(await page.locator('#step-pause').inputValue(), '4000');
    await page.getByRole('button', { name: 'Check steps' }).click();
    await expectText(step(1), /^found$/);
    await page.keyboard.press('Escape');
    await expectText(page.locator('#run-status'), /^Check steps stopped before step 2 of 2\.$/);
    await eventually(async () => assert.equal(await page.getByRole('button', { name: 'Play' }).isDisabled(), false));
  });

  test('Esc in another application, seen by the key hook, ends a run between steps', async () => {
    await recordClicks('Save', 'Print');
    await setPause(1500);
    await page.getByRole('button', { name: 'Play' }).click();
    await expectText(step(1), /^found and done$/);
    await service.call('/__test/key', { name: 'esc' });
    await expectText(page.locator('#run-status'), /^Play stopped before step 2 of 2\.$/);
    assert.equal(await step(2).count(), 0);
    assert.equal(await count('clickAt'), 1);
  });
});
