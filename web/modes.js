// Capture modes. What is armed is what the service reports (/getState): the page keeps
// no view of its own, so Escape pressed in any application, a press that took a mode,
// or another tab's arming shows within one poll.

import { call } from '/api.js';
import { ACTIONS } from '/record.js';
import { notify } from '/notices.js';
import { link } from '/link.js';
import { isolated } from '/bidi.js';
import { onState, pollState, serviceState } from '/state.js';

const ROUTES = {
  click: '/setClick',
  setText: '/setText',
  getText: '/getText',
  selectItem: '/selectItem',
  record: '/setRecord',
};
const FLAGS = {
  click: 'is_get_data',
  setText: 'is_set_text',
  getText: 'is_get_text',
  selectItem: 'is_select_item',
  record: 'is_record',
};
const LABELS = { click: 'Click', setText: 'Set text', getText: 'Get text', selectItem: 'Select item', record: 'Record' };
const TAKEN_MS = 1600;

const flashUntil = {};
let barHidden = false;     // the user hid the recording bar; the recording goes on
let reconnected = false;   // the link came back from no answer at all

const statusEl = () => document.getElementById('mode-status');
const buttons = () => document.querySelectorAll('.mode');

function armedIn(state) {
  return Object.fromEntries(Object.entries(FLAGS).map(([m, key]) => [m, state?.[key] === true]));
}

function render() {
  const armed = armedIn(serviceState());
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
  document.getElementById('recording-bar').hidden = !armed.record || barHidden;
  document.body.classList.toggle('is-recording', armed.record && !barHidden);
  // Seen in the tab strip and the task bar while the user works in the other application.
  const anyArmed = Object.entries(armed).some(([m, on]) => on && m !== 'record');
  const title = armed.record ? '● Recording · Action Recorder' : anyArmed ? 'Armed · Action Recorder' : 'Action Recorder';
  if (document.title !== title) document.title = title;
}

function say(text) {
  const el = statusEl();
  if (el.textContent !== text) el.textContent = text;
}

// What changed between two replies, said once: a mode a press took flashes "Taken";
// one that went without a new entry was ended by Escape.
function changed(state, previous) {
  const now = armedIn(state);
  if (previous) {
    const was = armedIn(previous);
    const grew = state.entries > previous.entries;
    let ended = '';
    for (const m of Object.keys(FLAGS)) {
      if (!was[m] || now[m]) continue;
      if (grew && m !== 'record') flashUntil[m] = Date.now() + TAKEN_MS;
      else if (m === 'record') ended = 'Recording stopped.';
      else if (m === 'click' && !ended) ended = 'Click disarmed.';
    }
    if (!now.record) barHidden = false;
    const anyWas = Object.values(was).some(Boolean);
    const anyNow = Object.values(now).some(Boolean);
    if (reconnected && anyWas && !anyNow) {
      say('The connection came back. Arm the capture mode again if you still need it.');
    } else if (ended) {
      say(ended);
    }
    if (Object.keys(flashUntil).length) setTimeout(render, TAKEN_MS + 100);
  }
  reconnected = false;
  render();
}

export function promptOpen() { return serviceState()?.prompt_open === true; }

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
  say(mode === 'record'
    ? 'Recording: every click in your application becomes a Click entry until you press Esc.'
    : mode === 'click'
      ? 'Click armed: click the control in your application (Esc disarms it).'
      : `${LABELS[mode]} armed: click the control in your application. Only that click disarms it.`);
  await pollState().catch(() => {});
}

// Entries that appeared at the end of the list, each with its 1-based number.
export function taken(added) {
  let last = '';
  for (const { record, number, name } of added) {
    const action = record?.module?.module;
    if (!ACTIONS[action]) continue;
    last = `Recorded ${ACTIONS[action].label} on “${name || '(no name)'}” as #${number}`
      + (action === 'SetValue' ? '. Type its text in the dialog that opened.' : '.');
  }
  if (last) say(last);
}

// The set-text prompt closed: what became of its entry, when there is something to say.
export function promptClosed(message) {
  if (message) say(message);
}

// Only hides the indicator: the service keeps recording until Esc.
export function hideRecording() {
  barHidden = true;
  render();
  say('Indicator hidden. Recording goes on in the service until you press Esc.');
}

export function initModes() {
  for (const b of buttons()) b.addEventListener('click', () => arm(b.dataset.mode));
  document.getElementById('recording-hide').addEventListener('click', hideRecording);
  onState(changed);
  link.onLive((was) => { if (was === 'offline') reconnected = true; });
  render();
}

export const modeKeys = { c: 'click', t: 'setText', g: 'getText', s: 'selectItem', r: 'record' };
