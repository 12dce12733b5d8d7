// Plays an exported page in headless chromium and measures the intervals between animation
// frames. Usage: node page_frame_rate.mjs <exported folder> <seconds>
// The folder is served from 127.0.0.1; prints the median and 95th percentile interval.
import { chromium } from 'playwright-core';
import path from 'node:path';
import { serveFiles } from '../../tests/kit/export/static_server.mjs';

const folder = path.resolve(process.argv[2]);
const seconds = Number(process.argv[3] || 5);
const server = await serveFiles((segments) => path.join(folder, ...segments));

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => window.zaltroPage && window.zaltroPage.ready);
  await page.evaluate(() => window.zaltroPage.ready);
  const result = await page.evaluate((duration) => new Promise((resolve) => {
    const intervals = [];
    let last = null;
    const end = performance.now() + duration * 1000;
    const tick = (now) => {
      if (last !== null) intervals.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(tick);
      else resolve({ intervals, renderer: window.zaltroPage.app.renderer.name || window.zaltroPage.app.renderer.type,
                     elements: window.zaltroPage.nodes.length - 1 });
    };
    requestAnimationFrame(tick);
  }), seconds);
  const sorted = [...result.intervals].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`page ${result.elements} elements, renderer ${result.renderer}: ${sorted.length} frames in ${seconds} s, ` +
    `interval median ${at(0.5).toFixed(2)} ms (${(1000 / at(0.5)).toFixed(1)} frames/s), ` +
    `95th percentile ${at(0.95).toFixed(2)} ms (${(1000 / at(0.95)).toFixed(1)} frames/s)`);
} finally {
  await browser.close();
  server.close();
}
