// The live panel: polls /getAppByMouse while the page is visible, one request at a
// time, backing off while it fails; each poll also reads the service's state.

import { callJson } from '/api.js';
import { describe } from '/record.js';
import { link } from '/link.js';
import { notify, dismiss } from '/notices.js';
import { healthOf } from '/health.js';
import { isolated, setIsolatedText } from '/bidi.js';
import { pollState } from '/state.js';
import { levelItems, copySelector } from '/selector.js';

const POLL_MS = 250;
const MAX_BACKOFF_MS = 5000;

const $ = (id) => document.getElementById(id);
const setText = setIsolatedText;

let timer = 0;
let inFlight = false;
let failures = 0;
let lastId; // undefined until the first reply
let freshUntil = 0;
let idSince = 0;
let lastThumb = '';
let lastErrorText = '';
let healthBusy = false; // one live check at a time, never awaited by the poll
let healthFor = null;   // the capture id the line shows or is being checked for
let lastRecord = null;
let liveBad = null;     // { id, index, kind, detail }: the level the live check marked

// The health of the element under the pointer, once per new capture: the user sees
// before clicking whether the control can be told apart from its neighbours.
async function checkLive() {
  if (healthBusy || !lastId || healthFor === lastId) return;
  healthBusy = true;
  const id = lastId;
  healthFor = id;
  const line = $('p-health');
  line.dataset.kind = 'checking';
  setText(line, 'Checking the selector…');
  line.hidden = false;
  try {
    const { value } = await callJson('/checkSelector', {}, { timeoutMs: 30000 });
    if (value?.id === lastId) {
      const h = healthOf(value);
      line.dataset.kind = h.kind;
      setText(line, h.kind === 'unique' ? 'Selector: unique' : `Selector: ${h.label}${h.detail ? ` · ${h.detail}` : ''}`);
      line.title = h.detail;
      liveBad = (h.kind === 'many' || h.kind === 'none') && value.level ? { id, index: value.level.index, kind: h.kind, detail: h.detail } : null;
      renderLevels();
    }
  } catch (err) {
    if (id === lastId) {
      line.dataset.kind = 'failed';
      setText(line, `Selector not checked${err.detail ? `: ${isolated(err.detail)}` : ''}`);
    }
  } finally {
    healthBusy = false;
  }
  // The pointer moved on while this one ran: check the capture shown now.
  if (lastId && lastId !== id) { healthFor = null; checkLive(); }
}

function age(ms) {
  const s = Math.floor(ms / 1000);
  if (s < 2) return 'just now';
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  return m < 60 ? `${m} min ${s % 60} s` : `${Math.floor(m / 60)} h ${m % 60} min`;
}

function renderAge() {
  const el = $('pointer-age');
  document.querySelector('.pointer').dataset.stale = String(failures > 0);
  if (failures > 0) { setText(el, 'Not updating'); el.dataset.fresh = 'stale'; return; }
  if (!lastId) { setText(el, ''); el.dataset.fresh = 'none'; return; }
  const ms = Date.now() - idSince;
  const fresh = Date.now() < freshUntil;
  el.dataset.fresh = fresh ? 'new' : 'kept';
  setText(el, fresh ? 'New capture' : `Same record · ${age(ms)}`);
}

// The live record's selector levels, while they are open.
function renderLevels() {
  const ol = $('p-levels');
  const open = $('p-levels-toggle').getAttribute('aria-expanded') === 'true';
  ol.hidden = !open;
  $('p-copy').hidden = !open || !lastRecord?.element;
  if (!open) return;
  const bad = liveBad && liveBad.id === lastId ? liveBad : null;
  const sig = JSON.stringify([lastId, bad]);
  if (ol.dataset.sig === sig) return;
  ol.dataset.sig = sig;
  ol.replaceChildren(...levelItems(lastRecord, bad));
}

function initLevels() {
  const toggle = $('p-levels-toggle');
  toggle.addEventListener('click', () => {
    const open = toggle.getAttribute('aria-expanded') !== 'true';
    toggle.setAttribute('aria-expanded', String(open));
    toggle.textContent = open ? 'Hide selector' : 'Selector';
    renderLevels();
  });
  $('p-copy').addEventListener('click', async () => {
    try {
      await copySelector(undefined, lastId ?? undefined);
      notify('The selector of the element under the pointer was copied.', { kind: 'ok' });
    } catch (err) {
      notify(`Could not copy the selector: ${isolated(err.detail || err.message)}`, { kind: 'error' });
    }
  });
}

function render(record) {
  lastRecord = record;
  const d = describe(record);
  const captured = d.id !== '';
  $('p-empty').hidden = captured;
  document.querySelector('.pointer').dataset.empty = String(!captured);
  if (d.id !== lastId) {
    // The record found on the first poll may be old already; only a change is news.
    freshUntil = lastId === undefined ? 0 : Date.now() + 1500;
    lastId = d.id || null;
    idSince = Date.now();
  }
  renderAge();
  if (!captured) { $('p-health').hidden = true; healthFor = null; }
  else if (lastId !== healthFor) checkLive();
  setText($('p-name'), captured ? isolated(d.name) || '(no name)' : '—');
  setText($('p-type'), isolated(d.type));
  $('p-type').hidden = !d.type;
  setText($('p-class'), isolated(d.className) || '—');
  setText($('p-window'), isolated(d.windowTitle) || '—');
  setText($('p-app'), isolated(d.program) || '—');
  $('p-app').title = isolated(d.programPath);
  setText($('p-ctrlid'), isolated(d.automationId) || '—');
  setText($('p-rect'), isolated(d.rect) || '—');
  if (d.thumbnail !== lastThumb) {
    lastThumb = d.thumbnail;
    const img = $('p-thumb');
    if (d.thumbnail) img.src = d.thumbnail; else img.removeAttribute('src');
    img.hidden = !d.thumbnail;
    img.alt = d.thumbnail ? `Image of ${isolated(d.name) || 'the element'}` : '';
    $('p-thumb-none').hidden = !!d.thumbnail;
    setText($('p-thumb-none'), captured ? 'No image of this element' : 'No image');
  }
  const crumbs = [];
  if (d.windowTitle || d.program) crumbs.push({ type: 'Window', name: d.windowTitle });
  crumbs.push(...d.ancestors);
  const sig = JSON.stringify(crumbs);
  const path = $('p-path');
  if (path.dataset.sig !== sig) {
    path.dataset.sig = sig;
    path.replaceChildren(...crumbs.map((c) => {
      const li = document.createElement('li');
      const t = document.createElement('span');
      t.className = 'crumb-type';
      setText(t, isolated(c.type) || '?');
      li.append(t);
      if (c.name) {
        const n = document.createElement('span');
        n.className = 'crumb-name';
        setText(n, isolated(c.name));
        li.append(n);
      }
      li.title = c.name ? `${isolated(c.type)} “${isolated(c.name)}”` : isolated(c.type);
      return li;
    }));
  }
  renderLevels();
}

async function tick() {
  timer = 0;
  if (document.hidden) { link.paused(); return; }
  inFlight = true;
  let next = POLL_MS;
  try {
    const { value, ms } = await callJson('/getAppByMouse', {}, { timeoutMs: 10000 });
    failures = 0;
    lastErrorText = '';
    dismiss('poll');
    link.ok(ms);
    render(value);
    // The modes, the prompt and the list's revision, at the same pace.
    await pollState().catch(() => {});
  } catch (err) {
    failures += 1;
    next = Math.min(POLL_MS * 2 ** failures, MAX_BACKOFF_MS);
    link.failed(err, next);
    const text = err.status
      ? `Reading the element under the pointer failed${err.detail ? `: ${isolated(err.detail)}` : ''}`
      : 'The recorder service does not answer. Retrying…';
    if (text !== lastErrorText) {
      lastErrorText = text;
      notify(text, { kind: 'error', key: 'poll' });
    }
    renderAge();
  } finally {
    inFlight = false;
  }
  if (!document.hidden) timer = setTimeout(tick, next);
  else link.paused();
}

export function startPointer() {
  initLevels();
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      clearTimeout(timer);
      timer = 0;
      if (!inFlight) link.paused();
    } else if (!inFlight && !timer) {
      tick();
    }
  });
  // The age readout moves on even while polls repeat the same record.
  setInterval(() => { if (!document.hidden) renderAge(); }, 1000);
  tick();
}
