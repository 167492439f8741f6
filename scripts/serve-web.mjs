// A static HTTP server for the page on this machine's loopback address (a
// worker cannot start from file://). Used by scripts/serve-web.sh and the
// browser test.
//   node scripts/serve-web.mjs DIR [PORT]    (PORT 0: any free one)
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { pathToFileURL } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
  '.mjs': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png', '.gif': 'image/gif',
};

// Resolves to the listening server; its address() gives the port.
export function serve(dir, port = 0) {
  const server = createServer(async (req, res) => {
    // The path alone, rooted, so that '..' cannot climb out of dir.
    let path;
    try {
      path = normalize('/' + decodeURIComponent(req.url.split(/[?#]/)[0]));
    } catch {
      res.writeHead(400);
      res.end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    try {
      const body = await readFile(join(dir, path));
      res.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found\n');
    }
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const server = await serve(process.argv[2], Number(process.argv[3] || 8064));
  console.log(`pixfold's page: http://127.0.0.1:${server.address().port}/ (Ctrl-C ends)`);
}
