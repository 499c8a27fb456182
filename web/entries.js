// The recorded list: fetching, showing and editing it. A long recording is held as data
// and only the entries on the screen, or near it, are in the document; the list comes in
// pages that are parsed between other work, and only when its revision moved.

import { call, callJson, RouteError } from '/api.js';
import { ACTIONS, describe, entryKeys, entryProblem, sameCapture } from '/record.js';
import { notify, confirmAction } from '/notices.js';
import { link } from '/link.js';
import { icon } from '/icons.js';
import { checkSelector, healthOf } from '/health.js';
import { isolated, setIsolatedText } from '/bidi.js';
import { levelItems, copySelector } from '/selector.js';

const $ = (id) => document.getElementById(id);

let list = [];            // the records as last received
let keys = [];            // entryKeys(list)
let lastText = null;      // the revision they came with (a text), null before the first
let pages = [];           // { text, items } of each page as last received
let stale = false;
const checks = new Map(); // entry key -> 'checking' | 'found' | 'gone' | 'failed'
const healths = new Map(); // entry key -> { state: 'checking' | 'done' | 'failed', health, error }
const verdicts = new Map(); // entry key -> the verdict of its step in the last run (replay.js)
const busy = new Set();   // entry keys with a request under way
const openLevels = new Set(); // entry keys whose selector levels are shown
// entry key -> { name, at } for a select-item entry's combo box: the item it showed ('' none,
// null while first asked: its name may be its label's), asked when the entry was as `at`
// says (entryState): a change to the entry asks again.
const itemNames = new Map();
let editing = null;       // { key, value, from } while an entry's text is being edited
let groups = new Map();   // id -> positions of the entries recorded from that capture
let refreshing = null;
let again = false;
let onAdded = () => {};
let onListChange = () => {};
let promptPending = () => false;

export const current = () => list;
export const entryKeysNow = () => [...keys];
export const listText = () => lastText;

function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') el.className = v;
    else if (k === 'text') setIsolatedText(el, v);
    else if (k.startsWith('on')) el.addEventListener(k.slice(2), v);
    else el.setAttribute(k, v === true ? '' : v);
  }
  el.append(...children.filter((c) => c !== null && c !== undefined && c !== false));
  return el;
}

const numbers = (positions) => {
  const shown = positions.length > 6 ? positions.slice(0, 5) : positions;
  const n = shown.map((p) => `#${p + 1}`);
  if (shown.length < positions.length) return `${n.join(', ')} and ${positions.length - shown.length} more`;
  return n.length > 1 ? `${n.slice(0, -1).join(', ')} and ${n[n.length - 1]}` : n[0];
};

function reportFailure(err, what) {
  if (!err.route) { notify(`${what}: ${err.message}`, { kind: 'error' }); return; }
  if (!err.status) link.failed(err);
  notify(`${what}: ${err.status ? isolated(err.detail) || `error ${err.status}` : 'the service does not answer'}`, { kind: 'error' });
}

// Installs a list the service sent. `grew` tells whether new entries at its end were
// recorded meanwhile (as opposed to the page's own edits).
function apply(text, value, { grew = true } = {}) {
  if (!Array.isArray(value)) return;
  const before = keys;
  const nextKeys = entryKeys(value);
  const prefix = before.every((k, i) => nextKeys[i] === k);
  // The first list is what was there before the page came; nothing in it is news.
  const added = grew && prefix && lastText !== null && value.length > list.length
    ? value.slice(list.length).map((record, i) => ({ record, number: list.length + i + 1, name: describe(record).name }))
    : [];
  list = value;
  keys = nextKeys;
  lastText = text;
  groups = new Map();
  list.forEach((r, i) => {
    if (typeof r?.id !== 'string' || !r.id) return;
    if (!groups.has(r.id)) groups.set(r.id, []);
    groups.get(r.id).push(i);
  });
  layoutDirty = true;
  const present = new Set(keys);
  for (const k of [...checks.keys()]) if (!present.has(k)) checks.delete(k);
  for (const k of [...healths.keys()]) if (!present.has(k)) healths.delete(k);
  for (const k of [...verdicts.keys()]) if (!present.has(k)) verdicts.delete(k);
  for (const k of [...itemNames.keys()]) if (!present.has(k)) itemNames.delete(k);
  for (const [k, height] of heights) if (!present.has(k)) { heights.delete(k); measuredSum -= height; }
  if (editing && !present.has(editing.key)) editing = null;
  setStale(false);
  if (added.length) onAdded(added);
  render();
  onListChange();
  // A new entry's selector is checked at once: the user can still record it again.
  for (const a of added) checkHealth(a.number - 1).catch(() => {});
}

function setStale(value) {
  stale = value;
  $('list-stale').hidden = !stale || list.length === 0;
}

const PAGE_ENTRIES = 500;
const PAGE_HEAD = /^\{"revision": (\d+), "entries": (\d+), "rewritten": (\d+), "from": (\d+), "items": /;
const FETCH_ATTEMPTS = 5;

// Lets input and painting in between two pieces of work.
const yieldToPage = () => new Promise((resolve) => setTimeout(resolve, 0));

async function getPage(from) {
  const { text } = await call('/getClicksPage', { from, count: PAGE_ENTRIES }, { timeoutMs: 20000 });
  const head = PAGE_HEAD.exec(text.slice(0, 200));
  if (!head || !text.endsWith('}')) throw new RouteError('/getClicksPage', 200, 'the reply is not a page of the list');
  return {
    revision: head[1], entries: Number(head[2]), rewritten: Number(head[3]), from: Number(head[4]),
    itemsText: text.slice(head[0].length, -1),
  };
}

// The list of one revision, page by page, the next page asked for while one is parsed.
// Where only appends happened since the revision shown, only the new entries are asked
// for; otherwise every page, and a page whose text is the one received last time keeps
// its records unparsed. Null when the revision shown is still the service's.
async function fetchList() {
  for (let attempt = 0; attempt < FETCH_ATTEMPTS; attempt += 1) {
    const shownCount = list.length;
    let page = await getPage(lastText === null ? 0 : shownCount);
    if (page.revision === lastText) return null;
    const appending = lastText !== null && page.rewritten <= Number(lastText) && page.entries >= shownCount;
    if (!appending && page.from !== 0) page = await getPage(0);
    const revision = page.revision;
    const got = appending ? [...list] : [];
    const cache = [];
    let moved = false;
    for (;;) {
      const next = page.from + PAGE_ENTRIES < page.entries ? getPage(page.from + PAGE_ENTRIES) : null;
      const at = page.from / PAGE_ENTRIES;
      let items = !appending && pages[at]?.text === page.itemsText ? pages[at].items : null;
      if (!items) {
        try { items = JSON.parse(page.itemsText); } catch { items = null; }
        if (!Array.isArray(items)) {
          next?.catch(() => {});
          throw new RouteError('/getClicksPage', 200, 'the reply is not a page of the list');
        }
        await yieldToPage();
      }
      if (!appending) cache.push({ text: page.itemsText, items });
      for (const item of items) got.push(item);
      if (!next) break;
      page = await next;
      if (page.revision !== revision) { moved = true; break; }
    }
    if (moved) continue;
    // Appended pages do not start where the kept ones do: only the whole ones before stay.
    pages = appending ? pages.slice(0, Math.floor(shownCount / PAGE_ENTRIES)) : cache;
    return { revision, records: got };
  }
  throw new Error('the list kept changing while it was read; it is read again shortly');
}

// One fetch at a time; a call made meanwhile runs once more after it.
export function refresh() {
  if (refreshing) { again = true; return refreshing; }
  refreshing = (async () => {
    do {
      again = false;
      try {
        const fetched = await fetchList();
        link.ok();
        if (fetched) {
          apply(fetched.revision, fetched.records);
        } else {
          setStale(false);
        }
      } catch (err) {
        if (!err.status) link.failed(err);
        setStale(true);
        throw err;
      }
    } while (again);
  })().finally(() => { refreshing = null; });
  return refreshing;
}

function checkBadge(key) {
  const s = checks.get(key);
  if (!s) return null;
  const label = { checking: 'Checking…', found: 'Found', gone: 'Gone', failed: 'Check failed' }[s];
  return h('span', { class: `check check-${s}`, text: label, title: s === 'gone' ? 'The element no longer exists' : undefined });
}

function healthBadge(key) {
  const s = healths.get(key);
  if (!s) return null;
  if (s.state === 'checking') return h('span', { class: 'health health-checking', text: 'checking selector…' });
  if (s.state === 'failed') return h('span', { class: 'health health-failed', text: 'selector not checked', title: isolated(s.error) || undefined });
  const { kind, label, detail } = s.health;
  return h('span', { class: `health health-${kind}`, text: label, title: detail, 'data-health': kind });
}

function stepBadge(key) {
  const v = verdicts.get(key);
  if (!v) return null;
  return h('span', { class: `step step-${v.kind}`, text: v.label, title: v.detail || undefined, 'data-step': v.kind });
}

export function showVerdict(key, verdict) {
  verdicts.set(key, verdict);
  render();
  const at = keys.indexOf(key);
  if (at >= 0) rowOf(at)?.scrollIntoView?.({ block: 'nearest' });
}

export function clearVerdicts() {
  verdicts.clear();
  render();
}

function healthLine(key) {
  const s = healths.get(key);
  if (s?.state !== 'done' || s.health.kind === 'unique') return null;
  return h('div', { class: `entry-health health-line-${s.health.kind}`, text: s.health.detail });
}

function textBlock(d, key, index) {
  const action = ACTIONS[d.action];
  if (editing?.key === key) {
    const input = h('input', {
      class: 'text-input', type: 'text', value: editing.value,
      'aria-label': `${action.label === 'Select item' ? 'Item' : 'Text'} of entry ${index + 1}`,
      oninput: (e) => { editing.value = e.target.value; },
    });
    input.value = editing.value;
    const form = h('form', {
      class: 'text-edit',
      onsubmit: (e) => { e.preventDefault(); saveText(index, key, input.value); },
      onkeydown: (e) => { if (e.key === 'Escape') { e.stopPropagation(); cancelEdit(key); } },
    }, input,
    h('button', { type: 'submit', class: 'btn btn-primary btn-sm', text: 'Save' }),
    h('button', { type: 'button', class: 'btn btn-sm', text: 'Cancel', onclick: () => cancelEdit(key) }));
    return form;
  }
  if (action?.editable) {
    const label = d.action === 'SelectItem' ? 'Item' : 'Text';
    const waiting = d.text === '' && d.action === 'SetValue' && index === list.length - 1 && promptPending();
    const value = d.text === null || d.text === undefined
      ? h('span', { class: 'text-missing', text: 'none: the bot needs one' })
      : waiting ? h('span', { class: 'text-empty', text: 'empty · the text dialog may still be open' })
      : d.text === '' ? h('span', { class: 'text-empty', text: 'empty' }) : h('q', { class: 'text-value', text: isolated(d.text), title: isolated(d.text) });
    // In select-item mode the captured element is the item itself: its name is the text;
    // a combo box clicked instead offers the item it shows now.
    const comboBox = d.action === 'SelectItem' && !d.text && d.type === 'ComboBox';
    const state = comboBox ? entryState(index) : null;
    if (comboBox && itemNames.get(key)?.at !== state) askItemName(index, key, state);
    const itemName = comboBox ? itemNames.get(key)?.name || '' : d.name;
    const offer = d.action === 'SelectItem' && !d.text && itemName
      ? h('button', {
        type: 'button', class: 'btn btn-sm use-name', text: `Use “${isolated(itemName)}”`,
        title: comboBox ? 'Take the item the combo box shows as the item to select' : 'Take the captured item\'s own name as the item to select',
        // Read out, never laid out: no isolation marks in accessible names.
        'aria-label': `Use the item's name ${itemName} as the item of entry ${index + 1}`,
        onclick: () => saveText(index, key, itemName),
      })
      : null;
    return h('div', { class: 'entry-text' },
      h('span', { class: 'text-label', text: label }), value,
      h('button', {
        type: 'button', class: 'icon-btn edit', title: `Edit ${label.toLowerCase()}`,
        'aria-label': `Edit the ${label.toLowerCase()} of entry ${index + 1}`,
        onclick: () => startEdit(key, d.text),
      }, icon('edit')),
      offer);
  }
  if (d.text) return h('div', { class: 'entry-text muted' }, h('span', { class: 'text-label', text: 'Text' }), h('q', { class: 'text-value', text: isolated(d.text), title: isolated(d.text) }));
  return null;
}

function row(record, index) {
  const d = describe(record);
  const key = keys[index];
  const action = ACTIONS[d.action];
  const group = groupOf(index);
  const problem = entryProblem(d);
  const isBusy = busy.has(key);
  const n = index + 1;
  const thumb = d.thumbnail
    ? h('img', { src: d.thumbnail, alt: '', loading: 'lazy', decoding: 'async' })
    : h('span', { class: 'thumb-none', text: 'No image' });
  const where = [d.windowTitle, d.program].filter(Boolean).map(isolated).join(' · ');
  const others = group.filter((p) => p !== index);
  return h('li', { class: `entry${problem ? ' has-problem' : ''}${index === 0 ? ' is-first' : ''}`, 'data-key': key, 'aria-posinset': n, 'aria-setsize': list.length, 'aria-label': `Entry ${n}: ${action?.label ?? 'action'} on ${d.name || 'unnamed element'}` },
    h('span', { class: 'entry-num', text: String(n) }),
    h('div', { class: 'entry-thumb' }, thumb),
    h('div', { class: 'entry-main' },
      h('div', { class: 'entry-line' },
        h('span', { class: `action action-${d.action || 'none'}`, text: action?.label ?? (d.action || 'No action') }),
        h('span', { class: 'el-name', text: isolated(d.name) || '(no name)', title: isolated(d.name) || undefined }),
        d.type ? h('span', { class: 'el-type', text: isolated(d.type) }) : null,
        d.automationId ? h('span', { class: 'el-id', text: isolated(d.automationId), title: 'Automation id' }) : null,
        checkBadge(key),
        healthBadge(key),
        stepBadge(key)),
      h('div', { class: 'entry-where', text: where || 'Window unknown', title: isolated(d.programPath) || undefined }),
      healthLine(key),
      textBlock(d, key, index),
      others.length ? h('div', { class: 'entry-note', text: `Same capture as ${numbers(others)}` }) : null,
      problem ? h('div', { class: 'entry-problem', text: `The bot cannot use this entry: it ${problem}.` }) : null,
      selectorView(record, key, index)),
    h('div', { class: 'entry-actions' },
      h('button', { type: 'button', class: 'icon-btn', title: 'Highlight in its application', 'aria-label': `Highlight entry ${n}`, disabled: isBusy, onclick: () => highlight(index) }, icon('target')),
      h('button', { type: 'button', class: 'icon-btn', title: 'Check that the element still exists and that its selector finds only it', 'aria-label': `Check entry ${n}`, disabled: isBusy, onclick: () => check(index) }, icon('check')),
      h('button', {
        type: 'button', class: 'icon-btn danger', disabled: isBusy || !d.id,
        title: d.id ? (others.length ? `Remove (with ${numbers(others)})` : 'Remove') : 'Recorded without a capture: only Clear all removes it',
        'aria-label': `Remove entry ${n}`, onclick: () => remove(index),
      }, icon('trash'))));
}

// The selector's levels from the window down, opened on demand, with Copy selector.
function selectorView(record, key, index) {
  if (!record?.element) return null;
  const open = openLevels.has(key);
  const s = healths.get(key);
  const bad = s?.state === 'done' && (s.health.kind === 'many' || s.health.kind === 'none') && s.level !== undefined
    ? { index: s.level, kind: s.health.kind, detail: s.health.detail } : null;
  const toggle = h('button', {
    type: 'button', class: 'link-btn levels-toggle', 'aria-expanded': String(open),
    text: open ? 'Hide selector' : 'Selector', 'aria-label': `${open ? 'Hide' : 'Show'} the selector of entry ${index + 1}`,
    onclick: () => { if (openLevels.has(key)) openLevels.delete(key); else openLevels.add(key); rerender(); },
  });
  if (!open) return h('div', { class: 'entry-levels' }, toggle);
  return h('div', { class: 'entry-levels' }, toggle,
    h('button', {
      type: 'button', class: 'btn btn-sm copy-selector', text: 'Copy selector',
      'aria-label': `Copy the selector of entry ${index + 1}`,
      onclick: () => copyOf(index, key),
    }),
    h('ol', { class: 'levels', 'aria-label': `Selector of entry ${index + 1}, from the window down` }, ...levelItems(record, bad)));
}

async function copyOf(index, key) {
  try {
    await stillAt(index, key);
    await copySelector(keys.indexOf(key), list[keys.indexOf(key)]?.id);
    notify(`The selector of entry ${index + 1} was copied.`, { kind: 'ok' });
  } catch (err) {
    reportFailure(err, `Could not copy the selector of entry ${index + 1}`);
  }
}

// What the combo box shows is asked while the entry is in this state (`at`, its
// entryState); the last name is offered meanwhile.
function askItemName(index, key, at) {
  itemNames.set(key, { name: itemNames.get(key)?.name ?? null, at });
  const id = list[index]?.id;
  const answer = (name) => { if (itemNames.get(key)?.at === at) itemNames.set(key, { name, at }); };
  callJson('/getItemName', { position: index }, { timeoutMs: 10000 })
    .then(({ value }) => answer(value?.id === id && typeof value?.name === 'string' ? value.name : ''))
    .catch(() => answer(''))
    .finally(schedule);
}

function groupOf(index) {
  const id = list[index]?.id;
  return (typeof id === 'string' && id && groups.get(id)) || [index];
}

// The entry's own state: a replay, a check or an edit of it changes it; its place, its
// neighbours and its selector's health do not.
function entryState(index) {
  const record = list[index];
  const key = keys[index];
  return JSON.stringify([key, record?.module?.module, record?.text, checks.get(key) ?? '', verdicts.get(key) ?? '',
    busy.has(key), editing?.key === key]);
}

function signature(record, index) {
  const group = groupOf(index);
  return JSON.stringify([keys[index], record?.module?.module, record?.text, record?.parent?.map?.((p) => p?.act),
    checks.get(keys[index]) ?? '', healths.get(keys[index]) ?? '', verdicts.get(keys[index]) ?? '', busy.has(keys[index]), editing?.key === keys[index], openLevels.has(keys[index]), itemNames.get(keys[index])?.name ?? '~', group.length > 6 ? group.length : group, index, list.length,
    index === list.length - 1 && promptPending()]);
}

// Heights of the entries drawn so far, by key; the others count as the mean of those.
let measuredSum = 0;
let estimated = 76;
const OVERSCAN_PX = 500;        // drawn above and below what the window shows
const KEEP_FOCUSED_ROWS = 200;  // a focused entry this far away stays drawn
const heights = new Map();
let offsets = new Float64Array(1); // offsets[i]: the top of entry i in the list
let layoutDirty = true;
let frame = 0;

function layout() {
  offsets = new Float64Array(list.length + 1);
  estimated = heights.size ? measuredSum / heights.size : estimated;
  for (let i = 0; i < list.length; i += 1) offsets[i + 1] = offsets[i] + (heights.get(keys[i]) ?? estimated);
  layoutDirty = false;
}

// The first index whose entry ends below `y` (list coordinates).
function indexAt(y) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= y) lo = mid + 1; else hi = mid;
  }
  return lo;
}

function drawnRange(ol) {
  const top = ol.getBoundingClientRect().top + ol.clientTop;
  let first = indexAt(-top - OVERSCAN_PX);
  let last = Math.min(list.length, indexAt(innerHeight - top + OVERSCAN_PX) + 1);
  return [first, last];
}

function render() {
  // At the end of the list the view stays at the end, as heights are measured and
  // entries are added.
  const root = document.documentElement;
  const atEnd = scrollY > 0 && scrollY + innerHeight >= root.scrollHeight - 2;
  if (layoutDirty) layout();
  const ol = $('entries');
  const focusedKey = document.activeElement?.closest?.('.entry')?.dataset.key;
  const focusedLabel = document.activeElement?.getAttribute?.('aria-label');
  let [first, last] = drawnRange(ol);
  const focusedAt = focusedKey ? keys.indexOf(focusedKey) : -1;
  if (focusedAt >= 0 && focusedAt >= first - KEEP_FOCUSED_ROWS && focusedAt < last + KEEP_FOCUSED_ROWS) {
    first = Math.min(first, focusedAt);
    last = Math.max(last, focusedAt + 1);
  }
  const existing = new Map([...ol.children].map((li) => [li.dataset.key, li]));
  const rows = [];
  for (let i = first; i < last; i += 1) {
    const sig = signature(list[i], i);
    const old = existing.get(keys[i]);
    if (old && old.dataset.sig === sig) { rows.push(old); continue; }
    const li = row(list[i], i);
    li.dataset.sig = sig;
    rows.push(li);
  }
  // Move only what moved, so images and focus stay where they are.
  rows.forEach((li, i) => { if (ol.children[i] !== li) ol.insertBefore(li, ol.children[i] ?? null); });
  while (ol.children.length > rows.length) { sizes.unobserve(ol.lastElementChild); ol.lastElementChild.remove(); }
  ol.style.paddingTop = `${offsets[first]}px`;
  ol.style.paddingBottom = `${offsets[list.length] - offsets[last]}px`;
  // What was drawn is measured once the browser has laid it out (no layout of our own
  // here); where it differs from what was counted, the spacers move and the list is
  // drawn again (the browser keeps what is seen in its place).
  for (const li of rows) if (!li.dataset.observed) { li.dataset.observed = '1'; sizes.observe(li); }
  if (focusedKey && !ol.contains(document.activeElement)) {
    const li = rows[focusedAt - first];
    const target = li?.querySelector(`[aria-label="${CSS.escape(focusedLabel ?? '')}"]`) ?? li?.querySelector('input, button:not([disabled])');
    target?.focus({ preventScroll: true });
  }
  if (atEnd && scrollY + innerHeight < root.scrollHeight - 2) scrollTo({ top: root.scrollHeight });
  $('list-count').textContent = String(list.length);
  $('list-empty').hidden = list.length > 0;
  $('check-all').disabled = list.length === 0;
  $('clear-all').disabled = list.length === 0;
}

const sizes = new ResizeObserver((seen) => {
  let moved = false;
  for (const { target, borderBoxSize } of seen) {
    const key = target.dataset.key;
    if (!target.isConnected) { sizes.unobserve(target); continue; }
    const height = borderBoxSize?.[0]?.blockSize ?? target.getBoundingClientRect().height;
    const was = heights.get(key);
    if (was !== undefined && Math.abs(was - height) <= 0.5) continue;
    if (was === undefined && Math.abs(estimated - height) > 0.5) moved = true;
    if (was !== undefined) { measuredSum -= was; moved = true; }
    heights.set(key, height);
    measuredSum += height;
  }
  if (moved) { layoutDirty = true; schedule(); }
});

function schedule() {
  if (!frame) frame = requestAnimationFrame(() => { frame = 0; render(); });
}

function rerender() { render(); }

// `from` is the text the edit started from: the list may be fetched again meanwhile,
// and a text changed elsewhere must not be overwritten unseen.
function startEdit(key, from) {
  editing = { key, value: from ?? '', from };
  render();
  const input = document.querySelector(`.entry[data-key="${CSS.escape(key)}"] .text-input`);
  input?.focus();
  input?.select();
}

function cancelEdit(key) {
  editing = null;
  render();
  document.querySelector(`.entry[data-key="${CSS.escape(key)}"] .edit`)?.focus();
}

async function saveText(index, key, value) {
  const shown = list[index];
  const d = describe(shown);
  const from = editing?.key === key ? editing.from : d.text;
  busy.add(key);
  try {
    // The position must still name the entry the user edited.
    await refresh().catch(() => {});
    if (keys[index] !== key) throw new Error('the list changed meanwhile; nothing was changed');
    if (d.action === 'SelectItem') {
      await call('/itemName', { name: value, position: index });
    } else {
      // The text as shown: a text changed meanwhile (say, by the prompt) is left alone.
      await call('/changeText', { text: from ?? undefined, position: index, newText: value });
    }
    editing = null;
    busy.delete(key);
    await refresh();
    const now = describe(list[keys.indexOf(key)]);
    if (now.text !== value) notify(`Entry ${index + 1} had changed meanwhile, so its text was not changed. It now shows the current text.`, { kind: 'error' });
    else notify(`Entry ${index + 1} updated.`, { kind: 'ok' });
    document.querySelector(`.entry[data-key="${CSS.escape(key)}"] .edit`)?.focus();
  } catch (err) {
    reportFailure(err, `Could not change entry ${index + 1}`);
  } finally {
    busy.delete(key);
    rerender();
  }
}

// A position names whatever entry is there now: make sure it is still the one shown.
async function stillAt(index, key) {
  await refresh().catch(() => {});
  if (keys[index] !== key) throw new Error('the list changed meanwhile; try again');
}

async function highlight(index) {
  const key = keys[index];
  busy.add(key);
  rerender();
  try {
    await stillAt(index, key);
    await call('/markObject', { position: index }, { timeoutMs: 30000 });
    notify(`Entry ${index + 1}: its window was asked to come forward and the element outlined.`, { kind: 'ok' });
  } catch (err) {
    reportFailure(err, `Could not highlight entry ${index + 1}`);
  } finally {
    busy.delete(key);
    rerender();
  }
}

async function checkOne(index) {
  const key = keys[index];
  checks.set(key, 'checking');
  rerender();
  try {
    const { value } = await callJson('/checkObject', { position: index }, { timeoutMs: 30000 });
    checks.set(key, value === true ? 'found' : 'gone');
    return true;
  } catch (err) {
    checks.set(key, 'failed');
    reportFailure(err, `Could not check entry ${index + 1}`);
    return false;
  } finally {
    rerender();
  }
}

// The selector of the entry at `index`, checked by the service. The reply names the
// capture it checked: entries of one capture share their selector, so the result holds
// for the entry if its capture is the one checked, even when the list moved meanwhile.
async function checkHealth(index, { quiet = true } = {}) {
  const key = keys[index];
  if (key === undefined) return false;
  healths.set(key, { state: 'checking' });
  rerender();
  try {
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const at = keys.indexOf(key);
      if (at < 0) return false;
      const reply = await checkSelector({ position: at });
      const now = keys.indexOf(key);
      if (now < 0) return false;
      if (reply?.id === list[now]?.id) {
        healths.set(key, { state: 'done', health: healthOf(reply), level: reply?.level?.index });
        return true;
      }
    }
    throw new Error('the list kept changing; check again');
  } catch (err) {
    if (keys.includes(key)) healths.set(key, { state: 'failed', error: err.detail || err.message });
    if (!quiet) reportFailure(err, `Could not check the selector of entry ${index + 1}`);
    return false;
  } finally {
    rerender();
  }
}

// For the bot's download: every entry's health, checking those not checked yet.
export async function entryHealth() {
  const snapshot = [...keys];
  await Promise.all(snapshot.map((k) => {
    const s = healths.get(k);
    return s?.state === 'done' ? null : checkHealth(keys.indexOf(k)).catch(() => {});
  }));
  return snapshot.map((k, i) => ({ number: i + 1, health: healths.get(k)?.health ?? null }))
    .filter((e) => keys.includes(snapshot[e.number - 1]));
}

async function check(index) {
  try {
    await stillAt(index, keys[index]);
  } catch (err) {
    reportFailure(err, `Could not check entry ${index + 1}`);
    return;
  }
  if (await checkOne(index)) await checkHealth(index, { quiet: false });
}

async function checkAll() {
  const button = $('check-all');
  button.disabled = true;
  await refresh().catch(() => {});
  const snapshot = [...keys];
  let gone = 0;
  let done = 0;
  for (let i = 0; i < snapshot.length; i += 1) {
    if (keys[i] !== snapshot[i]) break; // the list changed under us
    button.textContent = `Checking ${i + 1}/${snapshot.length}`;
    if (!(await checkOne(i))) break;
    done += 1;
    if (checks.get(snapshot[i]) === 'gone') gone += 1;
  }
  // The selectors, after the existence checks: a found element may still be ambiguous.
  let ambiguous = 0;
  for (let i = 0; i < done; i += 1) {
    if (keys[i] !== snapshot[i]) break;
    button.textContent = `Selectors ${i + 1}/${done}`;
    await checkHealth(i, { quiet: i > 0 && healths.get(snapshot[i - 1])?.state === 'failed' });
    const s = healths.get(snapshot[i]);
    if (s?.state === 'done' && s.health.kind !== 'unique') ambiguous += 1;
  }
  button.textContent = 'Check all';
  button.disabled = list.length === 0;
  if (done === snapshot.length) {
    const found = gone ? `${gone} of ${done} recorded elements are gone.` : `All ${done} recorded elements were found.`;
    const told = ambiguous ? ` ${ambiguous} ${ambiguous === 1 ? 'selector does' : 'selectors do'} not find exactly one element: see the entries.` : '';
    const bad = gone || ambiguous;
    notify(found + told, { kind: bad ? 'error' : 'ok', timeoutMs: bad ? 0 : 4000 });
  }
}

async function remove(index) {
  const record = list[index];
  const id = record?.id;
  if (typeof id !== 'string' || !id) return;
  const group = sameCapture(list, index);
  if (group.length > 1) {
    const yes = await confirmAction({
      title: `Remove ${group.length} entries?`,
      text: `Entries ${numbers(group)} were recorded from one capture, so they are removed together.`,
      ok: `Remove ${group.length} entries`,
    });
    if (!yes) return;
  }
  try {
    // The reply holds the whole list; the pages that changed are read instead.
    await call('/removeEvent', { id });
    await refresh().catch(() => {});
    notify(group.length > 1 ? `Removed entries ${numbers(group)} (one capture).` : `Removed entry ${index + 1}.`, { kind: 'ok' });
    const next = list.length ? rowOf(Math.min(index, list.length - 1)) : null;
    (next?.querySelector('.icon-btn') ?? $('check-all')).focus();
  } catch (err) {
    reportFailure(err, `Could not remove entry ${index + 1}`);
  }
}

async function clearAll() {
  // Undo brings it back, so it asks nothing.
  if (!list.length) return;
  try {
    await call('/trash');
    await refresh().catch(() => {});
    notify('The recording was cleared. Undo (Ctrl+Z) brings it back.', { kind: 'ok' });
  } catch (err) {
    reportFailure(err, 'Could not clear the recording');
  }
}

// Brings the entry at `index` into view and puts the focus on its first control.
export function showEntry(index) {
  const li = rowOf(index);
  if (!li) return;
  li.scrollIntoView({ block: 'center' });
  (li.querySelector('.edit') ?? li.querySelector('button:not([disabled])'))?.focus();
}

// The drawn row of the entry at `index`, scrolled to and drawn first when it is not.
function rowOf(index) {
  const find = () => document.querySelector(`#entries .entry[data-key="${CSS.escape(keys[index] ?? '')}"]`);
  if (index < 0 || index >= list.length) return null;
  if (!find()) {
    if (layoutDirty) layout();
    const ol = $('entries');
    const top = ol.getBoundingClientRect().top + scrollY + ol.clientTop;
    scrollTo({ top: top + offsets[index] - innerHeight / 2 });
    render();
  }
  return find();
}

// Redraws the rows whose look depends on state kept elsewhere (the pending prompt).
export function redraw() { render(); }

export function initEntries({ added, changed, pending }) {
  addEventListener('scroll', schedule, { passive: true });
  addEventListener('resize', schedule);
  onAdded = added;
  onListChange = changed;
  promptPending = pending;
  $('check-all').addEventListener('click', checkAll);
  $('clear-all').addEventListener('click', clearAll);
  render();
}
