// Starts the scripted recorder service and a headless Chromium for the page tests.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';

const { chromium } = await import('playwright-core').catch(() => {
  throw new Error('playwright-core is not installed in tests/web: run scripts/setup');
});

const here = path.dirname(fileURLToPath(import.meta.url));
export const outputDir = path.join(here, 'output');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run these tests through ctest (tests/web/CMakeLists.txt)`);
  return value;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('which', [name], { encoding: 'utf8' }).trim(); } catch { /* next */ }
  }
  throw new Error('chromium is not on PATH: run scripts/setup');
}

// One scripted recorder process. `port` 0 picks a free one; a restart reuses the port.
export async function startService(port = 0) {
  const child = spawn(required('SCRIPTED_RECORDER'), [required('RECORDER_SOURCE_DIR'), String(port)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const bound = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the service did not start: ${stderr}`)), 10000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening (\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the service exited (${code}): ${stderr}`)); });
  });
  child.removeAllListeners('exit');
  const base = `http://127.0.0.1:${bound}`;
  return {
    port: bound,
    pid: child.pid,
    base,
    // A control or service route from the test's side; throws on an error status.
    async call(route, fields = {}) {
      const res = await fetch(base + route, { method: 'POST', body: new URLSearchParams(fields) });
      const text = await res.text();
      if (!res.ok) throw new Error(`${route}: ${res.status} ${text}`);
      return text;
    },
    async json(route, fields) { return JSON.parse(await this.call(route, fields)); },
    async stop() {
      if (child.exitCode !== null) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await gone;
      clearTimeout(timer);
    },
  };
}

export async function launchBrowser() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'recorder-page-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findChromium(),
    headless: true,
    // Chromium's sandbox cannot run as root; Playwright then adds --no-sandbox.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 860 },
    acceptDownloads: true,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Retries an assertion until it holds or the time is up, then throws its last failure.
export async function eventually(check, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (err) {
      if (Date.now() > end) throw err;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

export async function textOf(locator) {
  return ((await locator.textContent()) ?? '').replace(/\s+/g, ' ').trim();
}

export async function expectText(locator, pattern, timeoutMs) {
  await eventually(async () => assert.match(await textOf(locator), pattern), timeoutMs);
}

export async function screenshot(page, name) {
  fs.mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true, animations: 'disabled' });
}

// One browser for a file's tests, and for each test a fresh service and page opened on the
// recorder, which must not throw. `hooks` are node:test's; `onOpen` gets each test's
// session ({ browser, service, page }) as it starts. A test that starts another service puts
// it in the session, so that it is the one stopped after the test.
export function usePageSession({ before, after, beforeEach, afterEach }, onOpen) {
  const session = { browser: null, service: null, page: null };
  let pageErrors;
  before(async () => { session.browser = await launchBrowser(); });
  after(async () => { await session.browser?.close(); });
  beforeEach(async () => {
    session.service = await startService();
    session.page = await session.browser.context.newPage();
    pageErrors = [];
    session.page.on('pageerror', (e) => pageErrors.push(e.message));
    onOpen(session);
    await session.page.goto(`${session.service.base}/`);
    await expectText(session.page.locator('#p-name'), /^Save$/);
  });
  afterEach(async () => {
    await session.page?.close();
    await session.service?.stop();
    assert.deepEqual(pageErrors, [], 'the page threw');
  });
  return session;
}
