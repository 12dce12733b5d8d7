// Test peer for web publishing.
//   node s3rver-peer.js serve <data folder> <bucket>
//     starts an object-storage server on 127.0.0.1 on a free port, prints "port <n>" and runs
//     until its standard input closes.
//   node s3rver-peer.js read <port> <bucket> <prefix>
//     lists the bucket's keys under the prefix and prints, as JSON, every object's key, status,
//     content type and base64 body.
//   node s3rver-peer.js proxy <server port> <fault> <file name> [<delay ms>]
//     a proxy in front of the server on 127.0.0.1 that takes in each request whole before handing
//     it on, prints "port <n>", then "outstanding <n>" whenever the number of requests it has not
//     finished changes (after "unanswered <path>" for an upload whose answer it did not finish
//     sending), and runs until its standard input closes. Uploads are handed on late
//     (after 800 ms), except the upload of <file name>, which meets the fault at once: "refuse"
//     answers 500 without handing it on, "lie" hands it on and answers 500 whatever the server
//     said, "cut" hands it on and drops the connection instead of answering, "keep" answers 500
//     without handing it on and refuses every removal (403), "late" drops the connection at once
//     and hands the upload on <delay ms> (default 3000) later.
'use strict';
const http = require('http');
const S3rver = require('s3rver');

function get(port, path) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

function encodeKey(key) {
  return key.split('/').map((segment) => encodeURIComponent(segment).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase())).join('/');
}

async function read(port, bucket, prefix) {
  const listing = await get(port, `/${bucket}?prefix=${encodeURIComponent(prefix)}&max-keys=1000`);
  const keys = [...listing.body.toString('utf8').matchAll(/<Key>([^<]*)<\/Key>/g)].map((m) =>
    m[1].replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'"));
  const objects = [];
  for (const key of keys) {
    const object = await get(port, `/${bucket}/${encodeKey(key)}`);
    objects.push({ key, status: object.status, contentType: object.headers['content-type'] || '', body: object.body.toString('base64') });
  }
  process.stdout.write(JSON.stringify(objects));
}

async function serve(directory, bucket) {
  const server = new S3rver({ address: '127.0.0.1', port: 0, silent: true, directory, configureBuckets: [{ name: bucket }] });
  const { port } = await server.run();
  process.stdout.write(`port ${port}\n`);
  process.stdin.resume();
  process.stdin.on('end', async () => { await server.close(); process.exit(0); });
}

function forward(port, request, body) {
  return new Promise((resolve, reject) => {
    const upstream = http.request({ host: '127.0.0.1', port, method: request.method, path: request.url, headers: request.headers },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      });
    upstream.on('error', reject);
    upstream.end(body);
  });
}

async function proxy(serverPort, fault, fileName, lateMs) {
  let outstanding = 0;
  const count = (change) => {
    outstanding += change;
    process.stdout.write(`outstanding ${outstanding}\n`);
  };
  const server = http.createServer((request, response) => {
    count(1);
    response.on('error', () => {});
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', async () => {
      const upload = request.method === 'PUT';
      const faulty = upload && request.url.endsWith('/' + encodeURIComponent(fileName));
      try {
        if (fault === 'keep' && request.method === 'DELETE') {
          response.writeHead(403);
          response.end();
          return;
        }
        if (faulty && fault === 'late') {
          request.socket.destroy();
          await new Promise((resolve) => setTimeout(resolve, lateMs));
          await forward(serverPort, request, Buffer.concat(chunks));
          return;
        }
        if (faulty && (fault === 'refuse' || fault === 'keep')) {
          response.writeHead(500);
          response.end();
          return;
        }
        if (upload && !faulty) await new Promise((resolve) => setTimeout(resolve, 800));
        const answer = await forward(serverPort, request, Buffer.concat(chunks));
        if (faulty && fault === 'cut') {
          request.socket.destroy();
        } else if (faulty && fault === 'lie') {
          response.writeHead(500);
          response.end();
        } else {
          response.writeHead(answer.status, answer.headers);
          response.end(answer.body);
        }
      } catch (error) {
        request.socket.destroy();
      } finally {
        // An upload whose answer never reached the publish: the proxy dropped it, or the publish
        // gave up on it first.
        if (upload && !response.writableFinished) process.stdout.write(`unanswered ${request.url}\n`);
        count(-1);
      }
    });
  });
  server.listen(0, '127.0.0.1', () => process.stdout.write(`port ${server.address().port}\n`));
  process.stdin.resume();
  process.stdin.on('end', () => process.exit(0));
}

const [mode, ...args] = process.argv.slice(2);
const modes = {
  serve: () => serve(args[0], args[1]),
  read: () => read(Number(args[0]), args[1], args[2]),
  proxy: () => proxy(Number(args[0]), args[1], args[2], Number(args[3] || 3000)),
};
modes[mode]().catch((error) => {
  process.stderr.write(String(error && error.stack || error));
  process.exit(1);
});
