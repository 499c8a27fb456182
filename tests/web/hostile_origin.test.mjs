// A web page of another origin that throws large bodies at the recorder under names that
// all lead to the loopback interface: every request is refused on its header, no body is
// read, and the recorder's resident memory stays small.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { startService, launchBrowser } from './harness.mjs';

const kRequests = 16;
const kBodyMiB = 40;
const kBoundMiB = 100;  // the recorder's peak resident memory under the attack

let service;
let browser;
let attacker;

// The attack page's own server, on a loopback port of its own (another origin).
function startAttacker() {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>elsewhere</title>');
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

function peakResidentMiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

before(async () => {
  service = await startService();
  attacker = await startAttacker();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  attacker?.close();
  await service?.stop();
});

test('large cross-site bodies are refused unread and the recorder stays small', async () => {
  const page = await browser.context.newPage();
  await page.goto(`http://127.0.0.1:${attacker.address().port}/`);
  const outcomes = await page.evaluate(async ({ port, requests, mib }) => {
    // A blob goes out from the browser's own store, so the uploads run side by side.
    const body = new Blob([new Uint8Array(mib << 20).fill(120)]);
    const sent = [];
    for (let i = 0; i < requests; i++) {
      // *.localhost names are loopback to the browser, each with its own connection pool.
      sent.push(fetch(`http://n${i}.localhost:${port}/changeText`, { method: 'POST', mode: 'no-cors', body })
        .then(() => 'answered', () => 'failed'));
      sent.push(fetch(`http://127.0.0.1:${port}/itemName`, { method: 'POST', mode: 'no-cors', body })
        .then(() => 'answered', () => 'failed'));
    }
    return Promise.all(sent);
  }, { port: service.port, requests: kRequests, mib: kBodyMiB });
  assert.equal(outcomes.length, 2 * kRequests);
  await page.close();

  const peak = peakResidentMiB(service.pid);
  console.log(`figure: recorder peak resident memory under ${2 * kRequests} cross-site bodies of ${kBodyMiB} MiB: ${peak.toFixed(1)} MiB`);
  assert.ok(peak < kBoundMiB, `peak resident memory ${peak.toFixed(1)} MiB, bound ${kBoundMiB} MiB`);
  // Nothing reached a handler, and the service goes on.
  assert.equal(await service.call('/getClicks'), '[]');
});
