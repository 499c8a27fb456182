// Short messages and the confirmation dialog.

import { setIsolatedText } from '/bidi.js';

const box = () => document.getElementById('toasts');

// kind: 'error' | 'info' | 'ok'. An error stays until dismissed (or replaced through
// its key); other kinds fade on their own. A message with the key of one already shown
// replaces it, so a repeating failure does not stack up.
export function notify(message, { kind = 'info', key = '', timeoutMs } = {}) {
  const host = box();
  if (key) dismiss(key);
  const el = document.createElement('div');
  el.className = `toast toast-${kind}`;
  el.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  if (key) el.dataset.key = key;
  const text = document.createElement('span');
  text.className = 'toast-text';
  setIsolatedText(text, message);
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'toast-close';
  close.setAttribute('aria-label', 'Dismiss message');
  close.textContent = '×';
  close.addEventListener('click', () => el.remove());
  el.append(text, close);
  host.append(el);
  while (host.children.length > 4) host.firstElementChild.remove();
  const ms = timeoutMs ?? (kind === 'error' ? 0 : 4000);
  if (ms > 0) setTimeout(() => el.remove(), ms);
  return el;
}

export function dismiss(key) {
  for (const el of box().querySelectorAll('.toast')) if (el.dataset.key === key) el.remove();
}

// Resolves true when the user confirms. Esc or Cancel resolve false.
export function confirmAction({ title, text, ok }) {
  const dialog = document.getElementById('confirm');
  document.getElementById('confirm-title').textContent = title;
  setIsolatedText(document.getElementById('confirm-text'), text);
  document.getElementById('confirm-ok').textContent = ok;
  dialog.returnValue = 'cancel';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'ok'), { once: true });
    dialog.showModal();
    document.getElementById('confirm-cancel').focus();
  });
}
