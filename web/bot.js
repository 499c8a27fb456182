// Generating the bot, showing it, copying and downloading it.

import { call } from '/api.js';
import { botOutline, botSummary, describe, entryProblem } from '/record.js';
import { notify, confirmAction } from '/notices.js';
import { notUnique } from '/health.js';
import { link } from '/link.js';
import { bidiSafeJson, isolated, setIsolatedText } from '/bidi.js';

const $ = (id) => document.getElementById(id);

let botText = '';     // the reply exactly as the service sent it
let fromList = null;  // the recorded list's text it was generated from
let stamp = '';
let getList = () => [];
let getListText = () => null;
let getHealth = async () => [];
let jumpTo = () => {};
let firstEmpty = -1;

// Set-text and select-item entries with an empty text go into the bot as they are (it
// types nothing, or selects an item without a name): say so in one line, with a jump
// to the first of them.
function warnEmptyTexts(list) {
  const empty = [];
  list.forEach((r, i) => {
    const d = describe(r);
    if ((d.action === 'SetValue' || d.action === 'SelectItem') && d.text === '') empty.push(i);
  });
  const line = $('bot-empty-texts');
  line.hidden = empty.length === 0;
  firstEmpty = empty.length ? empty[0] : -1;
  if (!empty.length) return;
  const numbers = empty.slice(0, 5).map((i) => `#${i + 1}`).join(', ') + (empty.length > 5 ? ` and ${empty.length - 5} more` : '');
  $('bot-empty-text').textContent = empty.length === 1
    ? `Entry ${numbers} has an empty text: the bot types or selects nothing there.`
    : `Entries ${numbers} have an empty text: the bot types or selects nothing there.`;
  $('bot-empty-jump').textContent = `Go to #${empty[0] + 1}`;
}

function message(text, kind = '') {
  const el = $('bot-message');
  setIsolatedText(el, text);
  el.dataset.kind = kind;
  el.title = '';
}

function setReady(ready) {
  $('bot-copy').disabled = !ready;
  $('bot-download').disabled = !ready;
  $('bot-view').hidden = !ready;
}

function fileStamp(d) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${p(d.getMonth() + 1)}${p(d.getDate())}-${p(d.getHours())}${p(d.getMinutes())}${p(d.getSeconds())}`;
}

function renderOutline(doc) {
  const ol = $('bot-outline');
  ol.replaceChildren(...botOutline(doc).map((l) => {
    const li = document.createElement('li');
    li.className = `cmd cmd-${l.kind}`;
    li.style.setProperty('--depth', l.depth);
    const kind = document.createElement('span');
    kind.className = 'cmd-kind';
    kind.textContent = l.kind === 'If' ? 'If connected' : l.kind;
    const target = document.createElement('span');
    target.className = 'cmd-target';
    setIsolatedText(target, l.kind === 'If' ? '' : l.target);
    li.append(kind, target);
    if (l.detail) {
      const detail = document.createElement('span');
      detail.className = 'cmd-detail';
      setIsolatedText(detail, l.detail);
      li.append(detail);
    }
    return li;
  }));
}

export async function generate() {
  const list = getList();
  if (list.length === 0) {
    botText = '';
    setReady(false);
    message('Nothing recorded yet: record at least one action, then generate the bot.', 'warn');
    return;
  }
  const button = $('bot-generate');
  button.disabled = true;
  message('Generating…');
  const listText = getListText();
  try {
    const { text } = await call('/getBot', {}, { timeoutMs: 30000 });
    link.ok();
    const doc = JSON.parse(text);
    botText = text;
    fromList = listText;
    const now = new Date();
    stamp = fileStamp(now);
    renderOutline(doc);
    $('bot-json').textContent = bidiSafeJson(JSON.stringify(doc, null, 2));
    setReady(true);
    message(`Generated at ${now.toLocaleTimeString()}: ${botSummary(doc)}.`, 'ok');
    warnEmptyTexts(list);
    // After B at the top of a long recording, the result would be out of sight.
    document.querySelector('.bot').scrollIntoView({ block: 'nearest' });
  } catch (err) {
    if (err.route && !err.status) link.failed(err);
    botText = '';
    setReady(false);
    $('bot-empty-texts').hidden = true;
    const problems = list
      .map((r, i) => ({ i, p: entryProblem(describe(r)) }))
      .filter((x) => x.p);
    const reason = err.route ? (err.status ? isolated(err.detail) || `error ${err.status}` : 'the service does not answer') : 'the reply is not a bot document';
    // The service counts entries from 0; the page names the entry as the list shows it.
    if (err.status && problems.length) {
      message(`The bot could not be generated: entry #${problems[0].i + 1} ${problems[0].p}. Edit or remove it, then generate again.`, 'error');
    } else {
      message(`The bot could not be generated: ${reason}.`, 'error');
    }
    $('bot-message').title = reason;
  } finally {
    button.disabled = false;
  }
}

async function copy() {
  try {
    await navigator.clipboard.writeText(botText);
    notify('Bot copied to the clipboard.', { kind: 'ok' });
  } catch {
    // Without clipboard access: select the JSON so that Ctrl+C copies it.
    showTab('json');
    const range = document.createRange();
    range.selectNodeContents($('bot-json'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    notify('The browser refused clipboard access. The JSON is selected: press Ctrl+C to copy it.', { kind: 'error' });
  }
}

// A selector that finds no element or several makes the replay fail or act on the wrong
// one: say which before the file leaves the page.
async function download() {
  const button = $('bot-download');
  button.disabled = true;
  let entries = [];
  try {
    entries = (await getHealth()).filter((e) => notUnique(e.health));
  } catch {
    entries = [];
  } finally {
    button.disabled = !botText;
  }
  if (entries.length) {
    const shown = entries.slice(0, 5).map((e) => `#${e.number} (${e.health.label}${e.health.kind === 'many' ? `: ${e.health.detail}` : ''})`);
    const more = entries.length > 5 ? ` and ${entries.length - 5} more` : '';
    const yes = await confirmAction({
      title: entries.length === 1 ? 'An entry is not unique' : `${entries.length} entries are not unique`,
      text: `The selector of ${entries.length === 1 ? 'entry' : 'entries'} ${shown.join(', ')}${more} does not find exactly one element now, so the bot may act on the wrong element or stop there. Download anyway?`,
      ok: 'Download anyway',
    });
    if (!yes) return;
  }
  save();
}

function save() {
  const url = URL.createObjectURL(new Blob([botText], { type: 'application/json' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = `bot-${stamp}.json`;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function showTab(which) {
  for (const [tab, panel] of [['tab-outline', 'bot-outline'], ['tab-json', 'bot-json']]) {
    const on = tab === `tab-${which}`;
    $(tab).setAttribute('aria-selected', String(on));
    $(tab).tabIndex = on ? 0 : -1;
    $(panel).hidden = !on;
  }
}

// Called whenever the recorded list changes: a shown bot may no longer match it.
export function listChanged() {
  if (!botText || fromList === null) return;
  if (getListText() !== fromList) $('bot-empty-texts').hidden = true;
  if (getListText() !== fromList && $('bot-message').dataset.kind === 'ok') {
    message('The recording changed since this bot was generated. Generate again to include the changes.', 'warn');
  }
}

export function initBot({ list, listText, health, jump }) {
  getList = list;
  getListText = listText;
  if (health) getHealth = health;
  if (jump) jumpTo = jump;
  $('bot-empty-jump').addEventListener('click', () => { if (firstEmpty >= 0) jumpTo(firstEmpty); });
  $('bot-generate').addEventListener('click', generate);
  $('bot-copy').addEventListener('click', copy);
  $('bot-download').addEventListener('click', download);
  $('tab-outline').addEventListener('click', () => showTab('outline'));
  $('tab-json').addEventListener('click', () => showTab('json'));
  for (const id of ['tab-outline', 'tab-json']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
      const next = id === 'tab-outline' ? 'json' : 'outline';
      showTab(next);
      $(`tab-${next}`).focus();
    });
  }
}
