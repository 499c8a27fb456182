// Selector health: does a recorded selector find its element again, and only it? The
// service answers /checkSelector; this turns its reply into the words the page shows.
// It is our reading of how a replay finds an element, so the page calls it a check.

import { callJson } from '/api.js';
import { isolated } from '/bidi.js';

const quoted = (name) => `'${isolated(name)}'`;

// "3 unnamed Edit in 'Orders'", "no Window 'Orders' in 'Desktop'".
export function levelText(level) {
  if (!level) return '';
  const type = isolated(level.controlTypeName) || 'element';
  const what = level.name ? `${type} ${quoted(level.name)}` : `unnamed ${type}`;
  const where = level.within ? ` in ${quoted(level.within)}` : '';
  return level.matches === 0 ? `no ${what}${where}` : `${level.matches} ${what}${where}`;
}

// { kind: 'unique' | 'many' | 'none' | 'partial', label, detail }.
export function healthOf(reply) {
  const detail = levelText(reply?.level);
  // An element that could not be read might have matched: no figure is final then.
  const unreadable = Number(reply?.unreadable) || 0;
  if (!reply?.complete || unreadable > 0) {
    const why = unreadable > 0
      ? `${unreadable} ${unreadable === 1 ? 'element' : 'elements'} could not be read (gone, or an application that does not answer)`
      : `The tree was too large to search whole (${reply?.visited ?? 0} elements compared)`;
    return {
      kind: 'partial',
      label: reply?.matches > 1 ? `${reply.matches}+ matches` : 'check cut short',
      detail: `${why}${detail ? `; ${detail}` : ''}`,
    };
  }
  if (reply.matches === 0) return { kind: 'none', label: 'not found', detail: detail || 'The selector finds no element now' };
  if (reply.matches === 1) {
    return {
      kind: 'unique',
      label: 'unique',
      detail: reply.recorded ? 'The selector finds this element and no other' : 'The selector finds one element, which is not the one recorded',
    };
  }
  return { kind: 'many', label: `${reply.matches} matches`, detail: detail || `${reply.matches} elements match the selector` };
}

// Entries whose health warns before a download.
export const notUnique = (h) => h && (h.kind === 'many' || h.kind === 'none');

// One /checkSelector at a time for the whole page: each is cheap for the page, but the
// service shares its one thread between checks and the pointer polls.
let chain = Promise.resolve();
export function checkSelector(fields) {
  const run = chain.then(() => callJson('/checkSelector', fields, { timeoutMs: 30000 }));
  chain = run.catch(() => {});
  return run.then(({ value }) => value);
}

// A replayed step's verdict from a /playEntry reply: { kind: 'done' | 'found' | 'many' |
// 'none' | 'failed', label, detail, right }. A step is right when it found one element
// and, when it was to act, did so.
export function stepVerdict(reply, act) {
  const at = reply?.level ? ` at level ${reply.level.index}` : '';
  const detail = levelText(reply?.level);
  const error = isolated(reply?.error);
  if (!reply?.complete) return { kind: 'failed', label: 'search incomplete', detail: error || 'The tree could not be searched whole', right: false };
  if (reply.matches === 0) return { kind: 'none', label: `missing${at}`, detail: detail || 'The selector finds no element now', right: false };
  if (reply.matches > 1) return { kind: 'many', label: `ambiguous${at}`, detail: detail || `${reply.matches} elements match`, right: false };
  if (act && !reply.done) return { kind: 'failed', label: `action failed: ${error || 'nothing was done'}`, detail: error, right: false };
  if (act) return { kind: 'done', label: reply.text ? `found and done: read “${isolated(reply.text)}”` : 'found and done', detail: '', right: true };
  return { kind: 'found', label: 'found', detail: error, right: true };
}
