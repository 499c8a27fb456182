// The recording played as a run of steps: "Check steps" finds each entry's element again,
// "Play" also does what was recorded. One /playEntry a step with a pause between; a run
// stops at the first step that is not right, or when the user stops it (Stop, Esc here,
// or Esc in any application, which the service's key hook notes for /getState).

import { callJson } from '/api.js';
import { pollState } from '/state.js';
import { notify } from '/notices.js';
import { refresh, entryKeysNow, showVerdict, clearVerdicts } from '/entries.js';
import { stepVerdict } from '/health.js';
import { isolated, setIsolatedText } from '/bidi.js';

const $ = (id) => document.getElementById(id);
const PAUSE_KEY = 'recorder.stepPauseMs';
const MAX_PAUSE_MS = 10000;

let run = null; // { stopped, wake } while a run goes

function pauseMs() {
  const n = Number($('step-pause').value);
  return Number.isFinite(n) ? Math.min(Math.max(0, Math.round(n)), MAX_PAUSE_MS) : 500;
}

function say(text) {
  setIsolatedText($('run-status'), text);
}

function setRunning(on, act) {
  $('run-check').disabled = on;
  $('run-play').disabled = on;
  $('run-stop').hidden = !on;
  $('run-stop').disabled = !on;
  document.body.classList.toggle('is-playing', on && act);
  if (on) $('run-stop').focus();
}

// Ends the pause at once when the run is stopped.
function pause(ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    run.wake = () => { clearTimeout(timer); resolve(); };
  });
}

export function stopRun() {
  if (!run || run.stopped) return false;
  run.stopped = true;
  run.wake?.();
  return true;
}

// Escape pressed in another application since this step began, as the service saw it.
async function stoppedElsewhere() {
  try {
    return (await pollState())?.run_stopped === true;
  } catch {
    return false;
  }
}

async function runSteps(act) {
  if (run) return;
  run = { stopped: false, wake: null };
  setRunning(true, act);
  const name = act ? 'Play' : 'Check steps';
  try {
    await refresh().catch(() => {});
    const keys = entryKeysNow();
    clearVerdicts();
    if (!keys.length) { say('Nothing to play: the recording is empty.'); return; }
    for (let i = 0; i < keys.length; i += 1) {
      if (i > 0) {
        await pause(pauseMs());
        if (!run.stopped && await stoppedElsewhere()) run.stopped = true;
      }
      if (run.stopped) { say(`${name} stopped before step ${i + 1} of ${keys.length}.`); return; }
      if (entryKeysNow()[i] !== keys[i]) { say(`${name} stopped: the list changed before step ${i + 1}.`); return; }
      say(`${name}: step ${i + 1} of ${keys.length}…`);
      showVerdict(keys[i], { kind: 'running', label: act ? 'playing…' : 'finding…', detail: '' });
      let verdict;
      try {
        const { value } = await callJson('/playEntry', { position: i, act: act ? 1 : 0 }, { timeoutMs: 30000 });
        verdict = stepVerdict(value, act);
      } catch (err) {
        const why = err.status ? isolated(err.detail) || `error ${err.status}` : 'the service does not answer';
        verdict = { kind: 'failed', label: `action failed: ${why}`, detail: why, right: false };
      }
      showVerdict(keys[i], verdict);
      if (!verdict.right) {
        const text = `${name} stopped at step ${i + 1} of ${keys.length}: ${verdict.label}${verdict.detail && verdict.detail !== verdict.label ? ` (${verdict.detail})` : ''}.`;
        say(text);
        notify(text, { kind: 'error', key: 'run' });
        return;
      }
    }
    const text = `${name}: all ${keys.length} steps ${act ? 'found and done' : 'found'}.`;
    say(text);
    notify(text, { kind: 'ok', key: 'run' });
  } finally {
    run = null;
    setRunning(false, act);
  }
}

export function initReplay() {
  const input = $('step-pause');
  const kept = Number(localStorage.getItem(PAUSE_KEY));
  if (localStorage.getItem(PAUSE_KEY) !== null && Number.isFinite(kept)) input.value = String(kept);
  input.addEventListener('change', () => { input.value = String(pauseMs()); localStorage.setItem(PAUSE_KEY, input.value); });
  $('run-check').addEventListener('click', () => runSteps(false));
  $('run-play').addEventListener('click', () => runSteps(true));
  $('run-stop').addEventListener('click', stopRun);
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && stopRun()) e.preventDefault(); }, true);
}
