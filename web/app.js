// The recorder page: wires the panels together and owns the keyboard shortcuts.

import { startPointer } from '/pointer.js';
import { startFrame } from '/frame.js';
import { initModes, arm, taken, promptOpen, promptClosed, modeKeys } from '/modes.js';
import { initEntries, refresh, redraw, current, listText, entryHealth, showEntry } from '/entries.js';
import { initBot, generate, listChanged } from '/bot.js';
import { describe } from '/record.js';
import { initReplay } from '/replay.js';
import { initHistory } from '/history.js';
import { onState, pollState, startState } from '/state.js';

const RETRY_MS = 3000;
const MAX_WAIT_MS = 2000;  // after a whole long list, an append still shows soon

let shownRevision = null; // the revision of the list shown; null until one is
let nextAllowed = 0;      // no list fetch before this time (after a failure, or a dear one)
let fetching = false;
let promptSettling = false; // a set-text prompt closed: speak once its list is shown

// The list is fetched again only when the service's revision moved. A long recording
// makes a whole fetch dearer for the service, which also answers the pointer polls, so a
// fetch waits for twice the last one's cost after it (at most MAX_WAIT_MS).
async function followList(state) {
  if (fetching || state.revision === shownRevision || Date.now() < nextAllowed) return;
  fetching = true;
  const revision = state.revision;
  const started = performance.now();
  try {
    await refresh();
    shownRevision = revision;
    nextAllowed = Date.now() + Math.min((performance.now() - started) * 2, MAX_WAIT_MS);
  } catch {
    nextAllowed = Date.now() + RETRY_MS;
  } finally {
    fetching = false;
  }
}

// Once a recorded set-text entry's prompt has closed, say what became of its text.
function settlePrompt() {
  const n = current().length;
  const d = n ? describe(current()[n - 1]) : null;
  if (d?.action === 'SetValue') {
    if (d.text === null) promptClosed(`Entry #${n} has no text: give it one before generating the bot.`);
    else if (d.text) promptClosed(`Entry #${n} has its text.`);
  }
  redraw();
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

initModes();
initEntries({ added: taken, changed: listChanged, pending: promptOpen });
initBot({ list: current, listText, health: entryHealth, jump: showEntry });
initReplay();
initHistory();
onState(async (state, previous) => {
  if (previous?.prompt_open && !state.prompt_open) promptSettling = true;
  await followList(state);
  if (promptSettling && shownRevision === state.revision) {
    promptSettling = false;
    settlePrompt();
  }
});
document.addEventListener('keydown', onKey);
// Esc reaches the service's key hook wherever it is pressed: ask at once what it did.
document.addEventListener('keydown', (e) => { if (e.key === 'Escape') setTimeout(() => pollState().catch(() => {}), 50); }, true);
const soon = () => { nextAllowed = 0; pollState().catch(() => {}); };
document.addEventListener('visibilitychange', () => { if (!document.hidden) soon(); });
window.addEventListener('focus', soon);
startFrame();
startState();
// The list at once, not behind the first capture.
pollState().catch(() => {});
startPointer();
