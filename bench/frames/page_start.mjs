// Opens exported pages in headless chromium and measures how long each takes to be ready to
// play: from the start of the navigation to the first animation frame after the page's `ready`
// (its images loaded, its display tree and first animation built). Three loads per page, median.
// Usage: node page_start.mjs <exported folder>...
// With ZALTRO_BENCH_PAGE_PROFILE=<folder>, also records the script's processor time of one load
// per page (<folder>/<n>.cpuprofile, for chromium's performance tools) and prints the functions
// that took most of it.
import { chromium } from 'playwright-core';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { serveFiles } from '../../tests/kit/export/static_server.mjs';

const folders = process.argv.slice(2).map((folder) => path.resolve(folder));
const profileFolder = process.env.ZALTRO_BENCH_PAGE_PROFILE;
// Request /<page index>/<file> reads <file> in that page's folder.
const server = await serveFiles(([index, ...rest]) => (folders[Number(index)] && rest.length ? path.join(folders[Number(index)], ...rest) : null));
const address = (index) => `http://127.0.0.1:${server.address().port}/${index}/index.html`;

// Milliseconds from the navigation's start to the first frame after `ready`.
async function readyToPlay(page, index) {
  await page.goto(address(index), { waitUntil: 'commit', timeout: 0 });
  await page.waitForFunction(() => window.zaltroPage && window.zaltroPage.ready, null, { timeout: 0, polling: 20 });
  return page.evaluate(async () => {
    await window.zaltroPage.ready;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return { ms: performance.now(), elements: window.zaltroPage.nodes.length - 1 };
  });
}

// The functions of a processor profile that took the most time themselves, in milliseconds.
function heaviest(profile, count) {
  const byName = new Map();
  const dt = profile.timeDeltas;
  const ms = new Map();
  profile.samples.forEach((id, i) => ms.set(id, (ms.get(id) || 0) + (dt[i] || 0) / 1000));
  for (const node of profile.nodes) {
    const f = node.callFrame;
    const name = `${f.functionName || '(anonymous)'} ${path.basename(f.url || '')}:${f.lineNumber + 1}`;
    byName.set(name, (byName.get(name) || 0) + (ms.get(node.id) || 0));
  }
  return [...byName].sort((a, b) => b[1] - a[1]).slice(0, count);
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
try {
  for (let i = 0; i < folders.length; i++) {
    const times = [];
    let elements = 0;
    for (let round = 0; round < 3; round++) {
      const page = await browser.newPage();
      const result = await readyToPlay(page, i);
      times.push(result.ms);
      elements = result.elements;
      await page.close();
    }
    times.sort((a, b) => a - b);
    console.log(`page start ${elements} elements: ready to play in ${(times[1] / 1000).toFixed(2)} s ` +
      `(median of 3; ${times.map((t) => (t / 1000).toFixed(2)).join(', ')} s)`);
    if (profileFolder) {
      const page = await browser.newPage();
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
      await cdp.send('Profiler.start');
      await readyToPlay(page, i);
      const { profile } = await cdp.send('Profiler.stop');
      await writeFile(path.join(profileFolder, `${elements}.cpuprofile`), JSON.stringify(profile));
      for (const [name, ms] of heaviest(profile, 12)) console.log(`  ${ms.toFixed(0).padStart(7)} ms  ${name}`);
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
}
