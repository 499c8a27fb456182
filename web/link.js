// The connection readout in the top bar, fed by every request's outcome.

const listeners = new Set();
let state = 'connecting';

function show(next, text, rtt) {
  const el = document.getElementById('link');
  el.dataset.state = next;
  setText(document.getElementById('link-text'), text);
  if (rtt !== undefined) setText(document.getElementById('rtt'), rtt);
  const was = state;
  state = next;
  if (next === 'live' && was !== 'live') for (const fn of listeners) fn(was);
}

function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

export const link = {
  get state() { return state; },
  // fn(previousState) runs whenever the link becomes live again.
  onLive(fn) { listeners.add(fn); },
  ok(ms) {
    show('live', 'Live', ms === undefined ? undefined : `${Math.max(1, Math.round(ms))} ms`);
  },
  paused() { show('paused', 'Paused while the page is hidden', ''); },
  // A service that answers with an error is still there; no answer means it is gone.
  failed(err, retryMs) {
    const retry = retryMs ? ` · retry in ${Math.ceil(retryMs / 1000)} s` : '';
    if (err?.status) show('error', `Service error${retry}`, '');
    else show('offline', `No connection${retry}`, '');
  },
};
