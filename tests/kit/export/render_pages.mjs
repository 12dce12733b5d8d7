// Renders exported pages in headless chromium at chosen times and writes each frame as PNG.
// Reads [{folder, times: [seconds...], output: prefix, fromDisk, animation}] as JSON from the file
// named by argv[2]; writes <prefix><index>.png per time, and the page's animation names as JSON
// to <prefix>names.json. The pages are served from 127.0.0.1 on a free port, or opened from disk
// (file://) where `fromDisk` is set. Where `animation` is given, the page plays that one instead
// of the one it starts with; where `before` lists [animation, seconds] pairs, the page first plays
// each of them and shows it at that time, in order. Where `imageDelayMs` is given, each image
// arrives that much later, and the number of 2D drawing calls the page made before it was ready
// is written as JSON to <prefix>drawsBeforeReady.json.
import { chromium } from 'playwright-core';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { serveFiles } from './static_server.mjs';

const jobs = JSON.parse(await readFile(process.argv[2], 'utf8'));
// Request /<job index>/<file> reads <file> in that job's folder.
const server = await serveFiles(([index, ...rest]) => {
  const job = jobs[Number(index)];
  return job && rest.length ? path.join(job.folder, ...rest) : null;
});
const port = server.address().port;

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
try {
  const page = await browser.newPage();
  // Counts the 2D drawing calls on the page's own canvas (not those that measure fonts) until the
  // test marks it ready.
  await page.addInitScript(() => {
    window.drawsBeforeReady = 0;
    // The count ends the moment the page is ready, not when the test next asks: on a slow machine
    // the page may have drawn frames of its animation by then.
    let zaltroPage;
    Object.defineProperty(window, 'zaltroPage', {
      configurable: true,
      get: () => zaltroPage,
      set: (page) => {
        zaltroPage = page;
        if (page && page.ready) page.ready.then(() => { window.markedReady = true; }, () => {});
      },
    });
    const context = CanvasRenderingContext2D.prototype;
    const onPage = (canvas) => {
      const renderer = window.zaltroPage && window.zaltroPage.app.renderer;
      return !!renderer && renderer.canvas === canvas;
    };
    for (const name of ['drawImage', 'fill', 'fillRect', 'fillText', 'clearRect']) {
      const draw = context[name];
      context[name] = function (...args) {
        if (!window.markedReady && onPage(this.canvas)) window.drawsBeforeReady++;
        return draw.apply(this, args);
      };
    }
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  for (let j = 0; j < jobs.length; j++) {
    const fromDisk = !!jobs[j].fromDisk;
    await page.unroute('**/images/**');
    if (jobs[j].imageDelayMs)
      await page.route('**/images/**', async (route) => {
        await new Promise((resolve) => setTimeout(resolve, jobs[j].imageDelayMs));
        await route.continue();
      });
    await page.goto(fromDisk ? pathToFileURL(path.join(jobs[j].folder, 'index.html')).href
      : `http://127.0.0.1:${port}/${j}/index.html`);
    await page.waitForFunction(() => window.zaltroPage && window.zaltroPage.ready);
    const draws = await page.evaluate(async () => {
      await window.zaltroPage.ready;
      window.markedReady = true;
      return window.drawsBeforeReady;
    });
    if (jobs[j].imageDelayMs) await writeFile(`${jobs[j].output}drawsBeforeReady.json`, JSON.stringify(draws));
    const names = await page.evaluate(() => window.zaltroPage.animationNames());
    await writeFile(`${jobs[j].output}names.json`, JSON.stringify(names));
    for (const [name, seconds] of jobs[j].before || [])
      await page.evaluate(([n, t]) => { window.zaltroPage.play(n, true); window.zaltroPage.seek(t); }, [name, seconds]);
    if (typeof jobs[j].animation === 'string')
      await page.evaluate((name) => { window.zaltroPage.play(name, true); }, jobs[j].animation);
    for (let i = 0; i < jobs[j].times.length; i++) {
      const output = `${jobs[j].output}${i}.png`;
      if (fromDisk) {
        // A page from disk shows its images but may not hand its pixels out: it is photographed.
        await page.evaluate((seconds) => window.zaltroPage.seek(seconds), jobs[j].times[i]);
        await page.locator('canvas').screenshot({ path: output });
        continue;
      }
      const dataURL = await page.evaluate((seconds) => {
        const p = window.zaltroPage;
        p.seek(seconds);
        const source = p.app.canvas;
        const copy = document.createElement('canvas');
        copy.width = source.width;
        copy.height = source.height;
        copy.getContext('2d').drawImage(source, 0, 0);
        return copy.toDataURL('image/png');
      }, jobs[j].times[i]);
      await writeFile(output, Buffer.from(dataURL.split(',')[1], 'base64'));
    }
  }
  if (errors.length) {
    console.error(errors.join('\n'));
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  server.close();
}
