// The selector in view: the chain of levels from the window down, with the level that a
// check found ambiguous or missing marked, and the selector's text as the service puts it
// into the bot (/getSelector), copied.

import { callJson } from '/api.js';
import { isolated } from '/bidi.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// [{ index, type, name, cls }] from the desktop root's child (the window) down; index
// counts from the root, as the check's level does.
export function levelsOf(record) {
  const out = [];
  let node = isObject(record?.element) ? record.element : null;
  for (let index = 0; node; index += 1) {
    if (index > 0) out.push({ index, type: String(node.controlTypeName ?? ''), name: String(node.name ?? ''), cls: String(node.cls ?? '') });
    node = isObject(node.children) ? node.children : null;
  }
  return out;
}

// The levels as list items; `bad` is { index, kind: 'many' | 'none', detail } or null.
export function levelItems(record, bad) {
  return levelsOf(record).map((l) => {
    const li = document.createElement('li');
    li.className = 'level';
    const type = document.createElement('span');
    type.className = 'level-type';
    type.textContent = isolated(l.type) || '?';
    const name = document.createElement('span');
    name.className = l.name ? 'level-name' : 'level-name level-unnamed';
    name.textContent = l.name ? isolated(l.name) : '(no name)';
    const cls = document.createElement('span');
    cls.className = 'level-cls';
    cls.textContent = isolated(l.cls);
    li.append(type, name, cls);
    if (bad && bad.index === l.index) {
      li.classList.add(`level-${bad.kind}`);
      const mark = document.createElement('span');
      mark.className = 'level-mark';
      mark.textContent = bad.kind === 'none' ? 'missing' : 'ambiguous';
      mark.title = bad.detail ?? '';
      li.append(mark);
      // Read out, never laid out: no isolation marks in an accessible name.
      li.setAttribute('aria-label', `${l.type} ${l.name || 'without a name'}, class ${l.cls || 'none'}: ${mark.textContent}${bad.detail ? `, ${bad.detail}` : ''}`.replace(/[\u2066-\u2069]/g, ''));
    }
    return li;
  });
}

// Copies the selector text of the entry at `position` (or of the current capture) when
// the service's record is `id`; resolves to what was copied, or throws.
export async function copySelector(position, id) {
  const { value } = await callJson('/getSelector', position === undefined ? {} : { position });
  if (id !== undefined && value?.id !== id) throw new Error('the list changed meanwhile; try again');
  if (!value?.selector) throw new Error('this record has no selector');
  try {
    await navigator.clipboard.writeText(value.selector);
  } catch {
    // Without clipboard access the text is put where Ctrl+C takes it.
    const area = document.createElement('textarea');
    area.value = value.selector;
    area.setAttribute('readonly', '');
    area.className = 'copy-scratch';
    document.body.append(area);
    area.select();
    const done = document.execCommand?.('copy');
    area.remove();
    if (!done) throw new Error('the browser refused the clipboard');
  }
  return value.selector;
}
