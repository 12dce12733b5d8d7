// Test peer for web publishing.
//   node s3rver-peer.js serve <data folder> <bucket>
//     starts an object-storage server on 127.0.0.1 on a free port, prints "port <n>" and runs
//     until its standard input closes.
//   node s3rver-peer.js read <port> <bucket> <prefix>
//     lists the bucket's keys under the prefix and prints, as JSON, every object's key, status,
//     content type and base64 body.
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

const [mode, ...args] = process.argv.slice(2);
(mode === 'serve' ? serve(args[0], args[1]) : read(Number(args[0]), args[1], args[2])).catch((error) => {
  process.stderr.write(String(error && error.stack || error));
  process.exit(1);
});
