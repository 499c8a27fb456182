// Edits taken back and made again (Undo, Redo: Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y), entries
// moved (dragged onto another's place, or Alt+Up / Alt+Down on a focused entry; with
// Shift, every entry of its capture), and what the journal says: the entries brought
// back at start, and a warning while the recording cannot be written to disk.

import { call, callJson } from '/api.js';
import { entryKeysNow, refresh } from '/entries.js';
import { notify, dismiss } from '/notices.js';
import { onState, pollState } from '/state.js';
import { isolated } from '/bidi.js';

const $ = (id) => document.getElementById(id);
const entriesList = () => $('entries');

function failed(what, err) {
  notify(`${what}: ${err.status ? isolated(err.detail) || `error ${err.status}` : 'the service does not answer'}`, { kind: 'error' });
}

async function shown() {
  try { await refresh(); } catch { /* the list says it is stale */ }
  pollState().catch(() => {});
}

async function step(route, nothing) {
  try {
    const { value } = await callJson(route);
    if (!value?.done) { notify(nothing, { kind: 'info' }); return; }
    await shown();
  } catch (err) {
    failed(route === '/undo' ? 'Could not undo' : 'Could not redo', err);
  }
}

export const undo = () => step('/undo', 'Nothing to undo.');
export const redo = () => step('/redo', 'Nothing to redo.');

const positionOf = (li) => (li ? entryKeysNow().indexOf(li.dataset.key) : -1);
const entryAt = (position) => {
  const key = entryKeysNow()[position];
  return key === undefined ? null : entriesList().querySelector(`.entry[data-key="${CSS.escape(key)}"]`);
};

async function move(from, to, group, focusLabel) {
  const keys = entryKeysNow();
  if (from < 0 || to < 0 || to >= keys.length || from === to) return;
  const key = keys[from];
  try {
    await call('/moveEvent', { position: from, to, group: group ? 1 : 0 });
    await shown();
    // The user may have gone on to another entry meanwhile: the focus is theirs then.
    const now = document.activeElement;
    if (now && now !== document.body && !now.closest?.(`.entry[data-key="${CSS.escape(key)}"]`)) return;
    const li = entryAt(to);
    li?.scrollIntoView?.({ block: 'nearest' });
    const target = (focusLabel && li?.querySelector(`[aria-label="${CSS.escape(focusLabel)}"]`)) || li?.querySelector('button:not([disabled])');
    // The labels carry the entry's number, which moved with it.
    (target ?? li?.querySelector('.icon-btn'))?.focus();
  } catch (err) {
    failed(`Could not move entry ${from + 1}`, err);
  }
}

function typing(target) {
  return target instanceof HTMLElement && (target.isContentEditable || target.closest('input, textarea, select, dialog[open]'));
}

function onKey(e) {
  if (e.repeat && e.key.toLowerCase() === 'z') return;
  const key = e.key.toLowerCase();
  if ((e.ctrlKey || e.metaKey) && !e.altKey && (key === 'z' || key === 'y')) {
    // Inside a text field the browser's own undo is meant.
    if (typing(e.target)) return;
    e.preventDefault();
    if (key === 'y' || e.shiftKey) redo(); else undo();
    return;
  }
  if (e.altKey && !e.ctrlKey && !e.metaKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
    const li = e.target instanceof Element ? e.target.closest('#entries .entry') : null;
    if (!li || typing(e.target)) return;
    e.preventDefault();
    const from = positionOf(li);
    const label = e.target.getAttribute?.('aria-label')?.replace(/\d+/, String(from + (e.key === 'ArrowUp' ? 0 : 2)));
    move(from, from + (e.key === 'ArrowUp' ? -1 : 1), e.shiftKey, label);
  }
}

// Dragging: an entry dropped on another takes its place.
let dragged = null;

function clearTargets() {
  for (const li of entriesList().querySelectorAll('.entry.drop-target')) li.classList.remove('drop-target');
}

function initDrag() {
  const ol = entriesList();
  // Rows come and go as the list is drawn; an entry whose text is being edited stays put.
  const mark = () => {
    for (const li of ol.querySelectorAll('.entry')) {
      const draggable = !li.querySelector('input');
      if (li.draggable !== draggable) li.draggable = draggable;
    }
  };
  new MutationObserver(mark).observe(ol, { childList: true, subtree: true });
  mark();
  ol.addEventListener('dragstart', (e) => {
    const li = e.target instanceof Element ? e.target.closest('.entry') : null;
    if (!li) return;
    dragged = li.dataset.key;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', `Entry ${positionOf(li) + 1}`);
    li.classList.add('dragging');
  });
  ol.addEventListener('dragover', (e) => {
    const li = e.target instanceof Element ? e.target.closest('.entry') : null;
    if (!li || dragged === null) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'move';
    if (!li.classList.contains('drop-target')) { clearTargets(); li.classList.add('drop-target'); }
  });
  ol.addEventListener('drop', (e) => {
    const li = e.target instanceof Element ? e.target.closest('.entry') : null;
    if (!li || dragged === null) return;
    e.preventDefault();
    const from = entryKeysNow().indexOf(dragged);
    clearTargets();
    move(from, positionOf(li), e.shiftKey);
  });
  ol.addEventListener('dragend', () => {
    clearTargets();
    for (const li of ol.querySelectorAll('.entry.dragging')) li.classList.remove('dragging');
    dragged = null;
  });
}

let toldRestored = false;
let journalOk = true;

function followJournal(state) {
  if (!toldRestored && Number.isInteger(state.restored)) {
    toldRestored = true;
    const n = state.restored;
    if (n > 0) notify(`${n} ${n === 1 ? 'entry' : 'entries'} restored from the last session`, { kind: 'info', key: 'restored', timeoutMs: 10000 });
  }
  if (typeof state.journal_ok !== 'boolean' || state.journal_ok === journalOk) return;
  journalOk = state.journal_ok;
  if (!journalOk) {
    notify('The recording cannot be written to disk (see the console): it goes on in memory only, so keep this recorder running.', { kind: 'error', key: 'journal' });
  } else {
    dismiss('journal');
    notify('The recording is written to disk again.', { kind: 'ok' });
  }
}

export function initHistory() {
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  document.addEventListener('keydown', onKey);
  initDrag();
  onState(followJournal);
}
