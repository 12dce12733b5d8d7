// Renders exported pages in headless chromium at chosen times and writes each frame as PNG.
// Reads [{folder, times: [seconds...], output: prefix}] as JSON from the file named by argv[2];
// writes <prefix><index>.png per time. The pages are served from 127.0.0.1 on a free port.
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';

const jobs = JSON.parse(await readFile(process.argv[2], 'utf8'));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.png': 'image/png', '.jpeg': 'image/jpeg' };

const server = createServer(async (request, response) => {
  if (request.url.endsWith('/favicon.ico')) {
    response.writeHead(204).end();
    return;
  }
  const [, index, ...rest] = decodeURIComponent(new URL(request.url, 'http://x').pathname).split('/');
  const job = jobs[Number(index)];
  const file = job ? path.join(job.folder, ...rest) : '';
  if (!job || !file.startsWith(job.folder)) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  for (let j = 0; j < jobs.length; j++) {
    await page.goto(`http://127.0.0.1:${port}/${j}/index.html`);
    await page.waitForFunction(() => window.zaltroPage && window.zaltroPage.ready);
    await page.evaluate(() => window.zaltroPage.ready);
    for (let i = 0; i < jobs[j].times.length; i++) {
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
      await writeFile(`${jobs[j].output}${i}.png`, Buffer.from(dataURL.split(',')[1], 'base64'));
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
