// Figures for the page with a long recording; run by hand, not by ctest:
//   SCRIPTED_RECORDER=build/tests/web/scripted_recorder RECORDER_SOURCE_DIR=. node tests/web/page_bench.mjs [ENTRIES]
import { startService, launchBrowser } from './harness.mjs';

const count = Number(process.argv[2] ?? 200);
const service = await startService();
const browser = await launchBrowser();
try {
  const nodes = ['Save', 'Customer', 'Shipping', 'Print', 'Total', 'Envío'];
  await service.call('/setRecord');
  for (let i = 0; i < count; i += 1) {
    await service.call('/__test/point', { node: nodes[i % nodes.length] });
    await service.call('/getAppByMouse');
    await service.call('/__test/press');
  }
  await service.call('/__test/key', { name: 'esc' });
  const listBytes = (await service.call('/getClicks')).length;

  const page = await browser.context.newPage();
  const started = Date.now();
  await page.goto(`${service.base}/`);
  await page.waitForFunction((n) => document.querySelectorAll('#entries .entry').length === n, count, { timeout: 60000 });
  const firstShown = Date.now() - started;

  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const unchanged = await page.evaluate(async () => {
    const { refresh } = await import('/entries.js');
    const times = [];
    for (let i = 0; i < 15; i += 1) { const t = performance.now(); await refresh(); times.push(performance.now() - t); }
    return times;
  });
  const grown = [];
  for (let i = 0; i < 5; i += 1) {
    await service.call('/setClick');
    await service.call('/__test/press');
    grown.push(await page.evaluate(async () => {
      const { refresh } = await import('/entries.js');
      const t = performance.now();
      await refresh();
      return performance.now() - t;
    }));
  }
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
  console.log(`entries ${count}, list reply ${(listBytes / 1024).toFixed(0)} KiB`);
  console.log(`page load to list shown: ${firstShown} ms`);
  console.log(`list refresh, nothing changed: median ${median(unchanged).toFixed(1)} ms`);
  console.log(`list refresh, one entry added: median ${median(grown).toFixed(1)} ms`);
  console.log(`JS heap: ${(heap / 1048576).toFixed(1)} MiB`);
} finally {
  await browser.close();
  await service.stop();
}
