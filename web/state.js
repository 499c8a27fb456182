// The service's own state (/getState): the armed modes, an open set-text prompt, the
// number of entries and the list's revision. Read after every pointer poll, and every
// second while the page is hidden (its title shows in the task bar), so that Escape in
// another application or a press that took a mode shows within one poll.

import { callJson } from '/api.js';

const HIDDEN_MS = 1000;

let last = null;
let reading = null;
const listeners = [];

export const serviceState = () => last;

// fn(state, previous) after every reply; previous is null for the first.
export function onState(fn) { listeners.push(fn); }

// One request at a time; a call meanwhile shares the one under way. Rejects with the
// route's error, leaving the last state as it was.
export function pollState() {
  if (reading) return reading;
  reading = (async () => {
    try {
      const { value } = await callJson('/getState', {}, { timeoutMs: 10000 });
      if (value === null || typeof value !== 'object' || Array.isArray(value)) return last;
      const previous = last;
      last = value;
      for (const fn of listeners) fn(value, previous);
      return value;
    } finally {
      reading = null;
    }
  })();
  return reading;
}

export function startState() {
  setInterval(() => { if (document.hidden) pollState().catch(() => {}); }, HIDDEN_MS);
}
