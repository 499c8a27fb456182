// Texts that come from an application (names, titles, classes, typed texts, the
// service's reasons that quote them) are isolated from what stands around them, so that
// a right-to-left override or mark inside one never reorders the page's own words or the
// next text. No DOM at load: node's test runner loads this module through record.js.

const FSI = '\u2068';
const PDI = '\u2069';
const ISOLATES = /[\u2066-\u2069]/g;

// The text between isolate marks, for attributes and composed strings. Isolate marks of
// the text's own are dropped, so that none can end ours early; an unterminated override
// inside ends at our closing mark.
export function isolated(text) {
  const s = text === undefined || text === null ? '' : String(text);
  return s === '' ? '' : `${FSI}${s.replace(ISOLATES, '')}${PDI}`;
}

const shown = new WeakMap();

// Shows a string made with isolated(): each isolated part in a <bdi> of its own, so the
// element's text holds no marks and the isolation is the element's.
export function setIsolatedText(el, text) {
  const s = text === undefined || text === null ? '' : String(text);
  if (shown.get(el) === s && el.textContent === s.replace(ISOLATES, '')) return;
  shown.set(el, s);
  if (!s.includes(FSI)) { el.textContent = s; return; }
  const parts = [];
  const re = /\u2068([^\u2069]*)\u2069/g;
  let at = 0;
  for (let m = re.exec(s); m; m = re.exec(s)) {
    if (m.index > at) parts.push(s.slice(at, m.index).replace(ISOLATES, ''));
    const b = document.createElement('bdi');
    b.textContent = m[1];
    parts.push(b);
    at = m.index + m[0].length;
  }
  if (at < s.length) parts.push(s.slice(at).replace(ISOLATES, ''));
  el.replaceChildren(...parts);
}

// JSON text for reading: every bidirectional control written as its \u escape (still the
// same JSON), so that none reorders the lines that show it.
export const bidiSafeJson = (text) => String(text).replace(/[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g,
  (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
