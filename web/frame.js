// "Frame on screen": the service draws a frame around the element under the pointer
// while this page polls. The setting is the browser's (kept across visits and shared by
// tabs); a visible page holds the service to it, which a restarted service needs too,
// and a hidden one, whose live view pauses, takes the frame off at once.

import { call } from '/api.js';
import { onState } from '/state.js';

const KEY = 'recorder.liveFrame';

let wanted = true;
let sending = false;
let next = null; // asked for while a call was under way: sent when it ends

function send(on) {
  if (sending) {
    next = on;
    return;
  }
  sending = true;
  call('/setLiveFrame', { on: on ? 1 : 0 }).catch(() => {}).finally(() => {
    sending = false;
    const later = next;
    next = null;
    if (later !== null && later !== on) send(later);
  });
}

export function startFrame() {
  const box = document.getElementById('p-frame');
  wanted = localStorage.getItem(KEY) !== '0';
  box.checked = wanted;
  box.addEventListener('change', () => {
    wanted = box.checked;
    localStorage.setItem(KEY, wanted ? '1' : '0');
    send(wanted);
  });
  window.addEventListener('storage', (e) => {
    if (e.key !== KEY) return;
    wanted = e.newValue !== '0';
    box.checked = wanted;
  });
  onState((state) => {
    if (!document.hidden && typeof state.live_frame === 'boolean' && state.live_frame !== wanted) send(wanted);
  });
  document.addEventListener('visibilitychange', () => { if (document.hidden) send(false); });
}
