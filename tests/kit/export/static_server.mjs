// A file server on 127.0.0.1 for exported pages (the browser's icon request gets an empty answer): `fileFor(segments)` maps the decoded path
// segments of a request to a file, or to nothing (404). Answers the server once it listens.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.png': 'image/png', '.jpeg': 'image/jpeg' };

export async function serveFiles(fileFor) {
  const server = createServer(async (request, response) => {
    if (request.url.endsWith('/favicon.ico')) {
      // Pages have no icon: answered empty rather than as an error in the page's console.
      response.writeHead(204).end();
      return;
    }
    const segments = decodeURIComponent(new URL(request.url, 'http://x').pathname).split('/').slice(1);
    const file = segments.includes('..') ? null : fileFor(segments);
    if (!file) {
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
  return server;
}
