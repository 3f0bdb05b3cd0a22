'use strict';

// Proxy scripts served from 127.0.0.1 by another process: a synchronous discovery blocks the
// thread that asks, so the server must not share it. scripts maps a path to the script's text;
// other paths answer 404. Resolves to { base, close }.
const { spawnStarted } = require('./spawn');

async function startPacServer(scripts) {
  const source = `
    const scripts = ${JSON.stringify(scripts)};
    require('http').createServer((req, res) => {
      const body = scripts[req.url];
      res.writeHead(body ? 200 : 404, { 'Content-Type': 'application/x-ns-proxy-autoconfig' });
      res.end(body || '');
    }).listen(0, '127.0.0.1', function () { console.log(this.address().port); });`;
  const options = { stdio: ['ignore', 'pipe', 'inherit'] };
  const child = await spawnStarted(process.execPath, ['-e', source], options);
  return new Promise((resolve) => {
    child.stdout.once('data', (data) =>
      resolve({
        base: `http://127.0.0.1:${Number(String(data).trim())}`,
        close: () => child.kill(),
      }),
    );
  });
}

module.exports = { startPacServer };
