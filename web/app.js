// The recorder page: wires the panels together and owns the keyboard shortcuts.

import { startPointer } from '/pointer.js';
import { initModes, arm, taken, escape, watching, promptOpen, promptSettled, forget, modeKeys } from '/modes.js';
import { initEntries, refresh, redraw, current, listText, entryHealth } from '/entries.js';
import { initBot, generate, listChanged } from '/bot.js';
import { link } from '/link.js';
import { describe } from '/record.js';
import { initReplay } from '/replay.js';

const WATCH_MS = 600;     // while a mode is armed or recording
const IDLE_MS = 10000;    // otherwise, to notice changes made elsewhere

let listTimer = 0;

function scheduleList(ms) {
  clearTimeout(listTimer);
  listTimer = setTimeout(listLoop, ms);
}

async function listLoop() {
  listTimer = 0;
  if (document.hidden) return;
  let failed = false;
  const started = performance.now();
  try { await refresh(); } catch { failed = true; }
  // A long recording makes each refresh dearer for the service, which also answers the
  // pointer polls: keep the list's share of its time small.
  const cost = performance.now() - started;
  // Once a recorded set-text entry has its text, the prompt is done.
  const n = current().length;
  const d = n ? describe(current()[n - 1]) : null;
  let settled = false;
  if (!d || d.action !== 'SetValue') settled = promptSettled();
  else if (d.text === null) settled = promptSettled(`Entry #${n} has no text: give it one before generating the bot.`);
  else if (d.text) settled = promptSettled(`Entry #${n} has its text.`);
  else if (!promptOpen()) settled = promptSettled();
  if (settled) redraw();
  scheduleList(failed ? 3000 : Math.max(watching() ? WATCH_MS : IDLE_MS, cost * 10));
}

function typing(target) {
  return target instanceof HTMLElement
    && (target.isContentEditable || target.closest('input, textarea, select, dialog[open]'));
}

function onKey(e) {
  if (e.key === 'Escape') return;
  if (e.ctrlKey || e.metaKey || e.altKey || e.repeat || typing(e.target)) return;
  const key = e.key.toLowerCase();
  if (modeKeys[key]) { e.preventDefault(); arm(modeKeys[key]); return; }
  if (key === 'b') { e.preventDefault(); generate(); }
}

initModes(() => scheduleList(0));
initEntries({ added: taken, changed: listChanged, pending: promptOpen });
initBot({ list: current, listText, health: entryHealth });
initReplay();
document.addEventListener('keydown', onKey);
// Esc reaches the service's key hook wherever it is pressed, also in an editor or a
// dialog that handles it itself: mirror what the hook does, before anyone stops it.
document.addEventListener('keydown', (e) => { if (e.key === 'Escape') escape(); }, true);
document.addEventListener('visibilitychange', () => { if (!document.hidden) scheduleList(0); });
window.addEventListener('focus', () => scheduleList(0));
link.onLive((was) => {
  if (was === 'offline') forget();
  if (was !== 'connecting') scheduleList(0);
});
startPointer();
scheduleList(0);
