// Figures for the page with a long recording, beside a plain list of the same entries and
// thumbnails (one fetch of /getClicks, one row each) measured in the same run and browser.
// scripts/bench runs it; by hand:
//   SCRIPTED_RECORDER=build/tests/web/scripted_recorder RECORDER_SOURCE_DIR=$PWD \
//     node tests/web/page_bench.mjs [OUT.json]
// PAGE_BENCH_SIZES names the lists as ENTRIES:clicks (each recorded by a move, a poll and
// a press over HTTP, as the page's user makes them) or ENTRIES:scripted (recorded inside
// the scripted service); the default is "5000:clicks 50000:scripted".
import fs from 'node:fs';
import { startService, launchBrowser } from './harness.mjs';

const out = process.argv[2];
const sizes = (process.env.PAGE_BENCH_SIZES ?? '5000:clicks 50000:scripted').split(/\s+/).filter(Boolean)
  .map((s) => { const [n, how] = s.split(':'); return { entries: Number(n), how: how ?? 'clicks' }; });
const SCROLL_STEPS = 40;
const SCROLL_PX = 700;

const PLAIN = `<!doctype html><meta charset="utf-8"><title>plain list</title>
<p>Entries: <span id="count">…</span></p><ol id="l"></ol>
<script type="module">
const res = await fetch('/getClicks', { method: 'POST', cache: 'no-store' });
const list = await res.json();
const ol = document.getElementById('l');
for (const r of list) {
  const li = document.createElement('li');
  const img = document.createElement('img');
  if (r?.control?.capture) img.src = 'data:image/png;base64,' + r.control.capture;
  img.loading = 'lazy'; img.decoding = 'async'; img.width = 84; img.height = 44; img.alt = '';
  const name = document.createElement('b');
  name.textContent = r?.control?.name || '(no name)';
  li.append(img, ' ', name, ' · ', r?.app?.title ?? '');
  ol.append(li);
}
document.getElementById('count').textContent = String(list.length);
</script>`;

// Before any script of the page: long tasks and paints, kept for the figures.
function observe() {
  window.__long = [];
  new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__long.push([e.startTime, e.duration]); })
    .observe({ type: 'longtask', buffered: true });
}

async function record(service, { entries, how }) {
  if (how === 'scripted') {
    for (let done = 0; done < entries; done += 5000) {
      await service.call('/__test/recordMany', { count: String(Math.min(5000, entries - done)) });
    }
    return;
  }
  const nodes = ['Save', 'Customer', 'Shipping', 'Print', 'Total', 'Envío'];
  await service.call('/setRecord');
  for (let i = 0; i < entries; i += 1) {
    await service.call('/__test/point', { node: nodes[i % nodes.length] });
    await service.call('/getAppByMouse');
    await service.call('/__test/press');
  }
  await service.call('/__test/key', { name: 'esc' });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Loads `url` and waits until `shown` holds in a frame; then the scroll steps.
async function measure(browser, url, shown, entries) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.addInitScript(observe);
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(`(${shown})(${entries}) && (window.__shownAt ??= performance.now())`, null,
    { polling: 'raf', timeout: 600000 });
  const figures = await page.evaluate(async ({ steps, px }) => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    await frame(); await frame();
    const shownMs = window.__shownAt;
    const fcp = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? 0;
    const scroll = [];
    const run = async (n) => {
      for (let i = 0; i < n; i += 1) {
        const t = performance.now();
        scrollBy(0, px);
        await frame(); await frame();
        scroll.push(performance.now() - t);
      }
    };
    await run(steps / 2);
    scrollTo(0, document.documentElement.scrollHeight / 2);
    await frame(); await frame();
    await run(steps / 2);
    const nodes = document.getElementsByTagName('*').length;
    const heap = performance.memory?.usedJSHeapSize ?? 0;
    const longest = Math.max(0, ...window.__long.filter(([start]) => start >= fcp).map(([, d]) => d));
    return { shownMs, fcp, scroll, nodes, heap, longest };
  }, { steps: SCROLL_STEPS, px: SCROLL_PX });
  return { page, figures };
}

const service = await startService();
const browser = await launchBrowser();
const results = [];
try {
  for (const size of sizes) {
    await service.call('/trash');
    const started = Date.now();
    await record(service, size);
    const recordedS = (Date.now() - started) / 1000;
    const listBytes = (await service.call('/getClicks')).length;
    await browser.context.route(`${service.base}/__plain`, (route) =>
      route.fulfill({ status: 200, contentType: 'text/html', body: PLAIN }));

    const plain = await measure(browser, `${service.base}/__plain`,
      (n) => document.getElementById('count')?.textContent === String(n), size.entries);
    await plain.page.close();

    const ours = await measure(browser, `${service.base}/`,
      (n) => document.getElementById('list-count')?.textContent === String(n)
        && document.querySelector('#entries .entry') !== null, size.entries);
    // One entry more, recorded elsewhere: the page fetches the list again while it polls.
    const before = await ours.page.evaluate(() => window.__long.length);
    const t = Date.now();
    await service.call('/setClick');
    await service.call('/__test/press');
    await ours.page.waitForFunction((n) => document.getElementById('list-count').textContent === String(n),
      size.entries + 1, { polling: 'raf', timeout: 120000 });
    const grownMs = Date.now() - t;
    const grownLongest = await ours.page.evaluate((from) => Math.max(0, ...window.__long.slice(from).map(([, d]) => d)), before);
    await ours.page.close();

    const row = {
      entries: size.entries, how: size.how, recorded_s: recordedS, list_mb: listBytes / 1048576,
      ours: { ...ours.figures, scroll_p50: median(ours.figures.scroll), grown_ms: grownMs, grown_longest_task_ms: grownLongest },
      plain: { ...plain.figures, scroll_p50: median(plain.figures.scroll) },
    };
    delete row.ours.scroll;
    delete row.plain.scroll;
    results.push(row);
    const f = (x) => x.toFixed(0);
    console.log(`entries ${size.entries} (${size.how}, recorded in ${recordedS.toFixed(0)} s), list ${row.list_mb.toFixed(1)} MB`);
    for (const [name, r] of [['page', row.ours], ['plain list', row.plain]]) {
      console.log(`  ${name.padEnd(10)} shown ${f(r.shownMs)} ms, scroll step p50 ${r.scroll_p50.toFixed(1)} ms, longest task after first paint ${f(r.longest)} ms, DOM nodes ${r.nodes}, JS heap ${(r.heap / 1048576).toFixed(0)} MB`);
    }
    console.log(`  page: one entry added elsewhere shown after ${grownMs} ms, longest task meanwhile ${f(grownLongest)} ms`);
  }
} finally {
  await browser.close();
  await service.stop();
}
if (out) fs.writeFileSync(out, JSON.stringify({ sizes: results }, null, 2));
