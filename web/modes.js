// Capture modes. The service does not report which modes are armed, so the page keeps
// its own view: a mode is armed from its route's success until an entry of its action
// appears in the list (or Esc, for Click and Record), in the service's rule order.

import { call } from '/api.js';
import { ACTIONS } from '/record.js';
import { notify } from '/notices.js';
import { link } from '/link.js';
import { isolated } from '/bidi.js';

const ROUTES = {
  click: '/setClick',
  setText: '/setText',
  getText: '/getText',
  selectItem: '/selectItem',
  record: '/setRecord',
};
const LABELS = { click: 'Click', setText: 'Set text', getText: 'Get text', selectItem: 'Select item', record: 'Record' };
// While a set-text prompt may still be open on the desktop, the list keeps refreshing.
const PROMPT_WATCH_MS = 120000;

const armed = { click: false, setText: false, getText: false, selectItem: false, record: false };
const flashUntil = {};
let promptUntil = 0;
let onChange = () => {};

const statusEl = () => document.getElementById('mode-status');
const buttons = () => document.querySelectorAll('.mode');

function render() {
  const now = Date.now();
  for (const b of buttons()) {
    const m = b.dataset.mode;
    const took = (flashUntil[m] ?? 0) > now;
    b.classList.toggle('armed', armed[m]);
    b.classList.toggle('took', took && !armed[m]);
    b.setAttribute('aria-pressed', String(armed[m]));
    const state = armed[m] ? (m === 'record' ? 'On' : 'Armed') : took ? 'Taken' : '';
    const s = b.querySelector('.mode-state');
    if (s.textContent !== state) s.textContent = state;
    b.setAttribute('aria-label', `${LABELS[m]}${state ? `, ${state.toLowerCase()}` : ''}`);
  }
  document.getElementById('recording-bar').hidden = !armed.record;
  document.body.classList.toggle('is-recording', armed.record);
  // Seen in the tab strip and the task bar while the user works in the other application.
  const anyArmed = Object.entries(armed).some(([m, on]) => on && m !== 'record');
  const title = armed.record ? '● Recording · Action Recorder' : anyArmed ? 'Armed · Action Recorder' : 'Action Recorder';
  if (document.title !== title) document.title = title;
}

function say(text) {
  const el = statusEl();
  if (el.textContent !== text) el.textContent = text;
}

// A set-text entry was just recorded and its prompt may still be open (a cancelled
// prompt leaves the same empty text, so the page cannot tell).
export function promptOpen() { return promptUntil > Date.now(); }

export function watching() {
  return Object.values(armed).some(Boolean) || promptUntil > Date.now();
}

export async function arm(mode) {
  try {
    await call(ROUTES[mode]);
    link.ok();
  } catch (err) {
    if (!err.status) link.failed(err);
    const why = err.status ? isolated(err.detail) || `error ${err.status}` : 'the service does not answer';
    notify(`Could not arm ${LABELS[mode]}: ${why}`, { kind: 'error', key: `arm-${mode}` });
    return;
  }
  armed[mode] = true;
  render();
  say(mode === 'record'
    ? 'Recording: every click in your application becomes a Click entry until you press Esc.'
    : mode === 'click'
      ? 'Click armed: click the control in your application (Esc disarms it).'
      : `${LABELS[mode]} armed: click the control in your application. Only that click disarms it.`);
  onChange();
}

// Entries that appeared at the end of the list, each with its 1-based number.
export function taken(added) {
  const now = Date.now();
  let last = '';
  for (const { record, number, name } of added) {
    const action = record?.module?.module;
    const mode = ACTIONS[action]?.mode;
    if (!mode) continue;
    // A Click entry uses up an armed one-shot click whether or not recording is on.
    if (mode === 'click') {
      if (armed.click) { armed.click = false; flashUntil.click = now + 1600; } else flashUntil.record = now + 1600;
    } else {
      armed[mode] = false;
      flashUntil[mode] = now + 1600;
    }
    if (action === 'SetValue') promptUntil = now + PROMPT_WATCH_MS;
    last = `Recorded ${ACTIONS[action].label} on “${name || '(no name)'}” as #${number}`
      + (action === 'SetValue' ? '. Type its text in the dialog that opened.' : '.');
  }
  if (last) say(last);
  render();
  setTimeout(render, 1700);
}

// The set-text prompt was answered (or the entry went away): stop watching for it.
export function promptSettled(message = '') {
  if (!promptUntil) return false;
  if (message) say(message);
  promptUntil = 0;
  return true;
}

// Esc ends recording and disarms a one-shot click; other modes stay armed.
export function escape() {
  if (!armed.record && !armed.click) return;
  const was = armed.record;
  armed.record = false;
  armed.click = false;
  render();
  say(was ? 'Recording stopped.' : 'Click disarmed.');
  onChange();
}

// Only hides the indicator: the service keeps recording until Esc.
export function hideRecording() {
  armed.record = false;
  render();
  say('Indicator hidden. Recording goes on in the service until you press Esc.');
}

// After the service was unreachable it may have restarted with every mode off; the page
// cannot tell, so it claims nothing.
export function forget() {
  if (!Object.values(armed).some(Boolean)) return;
  for (const m of Object.keys(armed)) armed[m] = false;
  render();
  say('The connection came back. Arm the capture mode again if you still need it.');
}

export function initModes(changed) {
  onChange = changed;
  for (const b of buttons()) b.addEventListener('click', () => arm(b.dataset.mode));
  document.getElementById('recording-hide').addEventListener('click', hideRecording);
  render();
}

export const modeKeys = { c: 'click', t: 'setText', g: 'getText', s: 'selectItem', r: 'record' };
