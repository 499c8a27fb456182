// Calls to the recorder service. Every route takes form fields in a URL-encoded POST
// body; relative paths keep the page working under any loopback name it was opened by.

import { shortError } from '/record.js';

export class RouteError extends Error {
  constructor(route, status, detail) {
    super(status ? `${route} failed (${status})${detail ? `: ${detail}` : ''}` : `${route}: the service does not answer`);
    this.route = route;
    this.status = status; // 0: no answer at all
    this.detail = detail;
  }
}

// Resolves to { text, ms }; rejects with RouteError. `fields` values are sent as given;
// a field left undefined is not sent, which the service reads as absent.
export async function call(route, fields = {}, { timeoutMs = 15000 } = {}) {
  const body = new URLSearchParams();
  for (const [k, v] of Object.entries(fields)) if (v !== undefined) body.append(k, String(v));
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const started = performance.now();
  let res;
  try {
    res = await fetch(route, {
      method: 'POST',
      body,
      cache: 'no-store',
      credentials: 'omit',
      signal: controller.signal,
    });
  } catch {
    throw new RouteError(route, 0, '');
  } finally {
    clearTimeout(timer);
  }
  let text = '';
  try { text = await res.text(); } catch { throw new RouteError(route, 0, ''); }
  const ms = performance.now() - started;
  if (!res.ok) throw new RouteError(route, res.status, shortError(text));
  return { text, ms };
}

export async function callJson(route, fields, options) {
  const { text, ms } = await call(route, fields, options);
  try {
    return { value: JSON.parse(text), text, ms };
  } catch {
    throw new RouteError(route, 200, 'the reply is not JSON');
  }
}
