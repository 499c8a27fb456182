// Reading capture records and bot documents. Pure functions: no DOM, so node's test
// runner can load this module as it is.

import { isolated } from './bidi.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

// The selector's bottom node: the captured element itself.
export function innermostNode(element) {
  let node = isObject(element) ? element : null;
  while (node && isObject(node.children)) node = node.children;
  return node;
}

// The flat view the page shows of one record. control may be {} (no thumbnail), app may
// be {}, and an entry recorded before any capture holds only position and module.
export function describe(record) {
  const r = isObject(record) ? record : {};
  const control = isObject(r.control) ? r.control : {};
  const app = isObject(r.app) ? r.app : {};
  const parent = Array.isArray(r.parent) ? r.parent.filter(isObject) : [];
  const self = parent.length ? parent[parent.length - 1] : null;
  const node = innermostNode(r.element);
  // A top-level element has no parent entries; then app and the selector describe it.
  const pick = (...values) => {
    for (const v of values) if (v !== undefined && v !== null && v !== '') return str(v);
    return '';
  };
  return {
    id: str(r.id),
    action: isObject(r.module) ? str(r.module.module) : '',
    name: pick(control.name, self?.title, node?.name, self ? '' : app.title),
    type: pick(self?.ctrltype, node?.controlTypeName),
    className: pick(control.cls, self?.cls, node?.cls, self ? '' : app.class),
    automationId: pick(control.ctrlid, self?.ctrlid),
    rect: pick(control.rec, self?.rec),
    thumbnail: control.capture ? `data:image/png;base64,${control.capture}` : '',
    windowTitle: str(app.title),
    program: str(app.app),
    programPath: str(app.path),
    // The element's ancestors below its window, outermost first, without the element.
    ancestors: parent.slice(0, -1).map((p) => ({ type: str(p.ctrltype), name: str(p.title) })),
    text: r.text === undefined ? undefined : r.text,
    hasApp: Object.keys(app).length > 0,
    complete: isObject(r.element) && 'text' in r,
    position: isObject(r.position) && 'x' in r.position ? { x: r.position.x, y: r.position.y } : null,
  };
}

export const ACTIONS = {
  Click: { label: 'Click', mode: 'click' },
  SetValue: { label: 'Set text', mode: 'setText', editable: true },
  GetValue: { label: 'Get text', mode: 'getText' },
  SelectItem: { label: 'Select item', mode: 'selectItem', editable: true },
};

// What bot generation will refuse, so the page can point at the entry before asking.
// Phrased to follow "entry #3" or "it".
export function entryProblem(d) {
  if (!d.complete) return 'was recorded before anything was captured';
  if (!d.hasApp) return 'has no window: it could not be read';
  if (ACTIONS[d.action]?.editable && d.text === null) return 'has no text';
  return '';
}

// A key that names one entry across list refreshes: entries of one capture share an
// id, so the occurrence count tells them apart.
export function entryKeys(list) {
  const seen = new Map();
  return list.map((rec) => {
    const id = isObject(rec) ? str(rec.id) : '';
    const n = seen.get(id) ?? 0;
    seen.set(id, n + 1);
    return `${id}#${n}`;
  });
}

// Positions (0-based) of the entries that share an id with the entry at `index`.
export function sameCapture(list, index) {
  const id = isObject(list[index]) ? list[index].id : undefined;
  if (typeof id !== 'string' || id === '') return [index];
  const out = [];
  list.forEach((rec, i) => { if (isObject(rec) && rec.id === id) out.push(i); });
  return out;
}

function parseJson(text) {
  try { return JSON.parse(text); } catch { return null; }
}

// Undoes the quote escaping of a command string's inserted values: one backslash was
// put before every double quote, so exactly one comes off again.
const unquote = (s) => s.replace(/\\"/g, '"');

// The parts of a command string. It is not JSON in general (a backslash inside a value
// is not escaped again), so it is taken apart by its fixed pieces.
export function parseCommand(command) {
  const s = str(command);
  const module = /^\{"module_name":"[^"]*","module":"(\w+)"/.exec(s)?.[1] ?? '';
  const at = s.indexOf('"Selector":"');
  if (at < 0) return { module };
  const start = at + '"Selector":"'.length;
  let end = start;
  while (end < s.length && !(s[end] === '"' && s[end - 1] !== '\\')) end += 1;
  const selector = parseJson(unquote(s.slice(start, end)));
  const rest = s.slice(end);
  const value = (key) => {
    const lead = `","${key}":"`;
    return rest.startsWith(lead) && rest.endsWith('"}') ? unquote(rest.slice(lead.length, -2)) : undefined;
  };
  return { module, selector, text: value('Text'), item: value('Item'), result: value('result') };
}

// One line per command of a bot document, children indented under their block.
export function botOutline(doc) {
  const lines = [];
  const walk = (commands, depth) => {
    for (const c of Array.isArray(commands) ? commands : []) {
      if (!isObject(c)) continue;
      if (c.father === 'evaluateIf') {
        lines.push({ depth, kind: 'If', target: str(c.command), detail: '' });
        walk(c.children, depth + 1);
        continue;
      }
      const cmd = parseCommand(c.command);
      const sel = isObject(cmd.selector) ? cmd.selector : null;
      let target;
      if (cmd.module === 'WindowScope') {
        target = [str(sel?.title), str(sel?.app)].filter(Boolean).map(isolated).join(' · ') || '(unknown window)';
      } else {
        const node = innermostNode(sel);
        target = [isolated(node?.name) || '(no name)', isolated(node?.controlTypeName)].filter(Boolean).join(' · ');
      }
      let detail = '';
      if (cmd.text !== undefined) detail = `“${isolated(cmd.text)}”`;
      else if (cmd.item !== undefined) detail = `“${isolated(cmd.item)}”`;
      else if (cmd.module === 'GetValue' && cmd.result) detail = `→ ${cmd.result}`;
      lines.push({ depth, kind: cmd.module || '?', target, detail });
    }
  };
  walk(doc?.project?.commands, 0);
  return lines;
}

// "3 actions in 2 windows, result variables text1, text2"
export function botSummary(doc) {
  const lines = botOutline(doc);
  const actions = lines.filter((l) => l.kind !== 'If' && l.kind !== 'WindowScope').length;
  const windows = new Set(lines.filter((l) => l.kind === 'WindowScope').map((l) => l.target)).size;
  const vars = (doc?.project?.vars ?? []).map((v) => v?.name).filter((n) => n && n !== 'app_connected');
  let s = `${actions} ${actions === 1 ? 'action' : 'actions'} in ${windows} ${windows === 1 ? 'window' : 'windows'}`;
  if (vars.length) s += `, result ${vars.length === 1 ? 'variable' : 'variables'} ${vars.join(', ')}`;
  return s;
}

// Short form of a service error body: its first line, at most `max` characters.
export function shortError(body, max = 160) {
  const first = str(body).replace(/<[^>]*>/g, ' ').split(/\r?\n/).map((l) => l.trim()).find(Boolean) ?? '';
  return first.length > max ? `${first.slice(0, max - 1)}…` : first;
}
