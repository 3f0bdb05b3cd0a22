'use strict';

// matchesNoProxy against Debian's curl itself: every row runs curl with http_proxy pointing at a
// local proxy and no_proxy set to the row's list, while --connect-to sends every target host
// (names, IPv4 and IPv6 literals alike) to a local server, so nothing leaves loopback. Which of
// the two answered says whether curl bypassed the proxy. Tried with curl 7.88.1 (Debian 12).

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { execFile, spawnSync } = require('node:child_process');
const { matchesNoProxy } = require('../../lib/no-proxy');

// [no_proxy, URL]; whether curl bypasses comes from curl.
const ROWS = [
  ['example.com', 'http://example.com/'],
  ['example.com', 'http://www.example.com/'],
  ['example.com', 'http://notexample.com/'],
  ['.example.com', 'http://example.com/'],
  ['.example.com', 'http://a.b.example.com/'],
  ['example.com.', 'http://www.example.com/'],
  ['example.com', 'http://example.com./'],
  ['..example.com', 'http://a.example.com/'],
  ['*.example.com', 'http://a.example.com/'],
  ['*', 'http://anything.example/'],
  ['*', 'http://[::1]:8080/'],
  [' *', 'http://anything.example/'],
  ['*,other.test', 'http://anything.example/'],
  ['other.test,*', 'http://anything.example/'],
  ['EXAMPLE.COM', 'http://www.example.com/'],
  ['example.com', 'http://WWW.EXAMPLE.COM/'],
  ['a.test,,b.test', 'http://b.test/'],
  [',,,b.test,', 'http://b.test/'],
  ['a.test , b.test', 'http://b.test/'],
  ['a.test b.test', 'http://b.test/'],
  ['a.test\tb.test', 'http://b.test/'],
  ['a.test;b.test', 'http://b.test/'],
  ['', 'http://localhost/'],
  ['other.test', 'http://localhost/'],
  ['localhost', 'http://localhost:8080/'],
  ['example.com:8080', 'http://example.com:8080/'],
  ['example.com:80', 'http://example.com/'],
  ['intranet', 'http://intranet/'],
  ['intranet', 'http://intranet.corp/'],
  ['corp', 'http://intranet.corp/'],
  ['10.1.2.3', 'http://10.1.2.3/'],
  ['10.1.2.3', 'http://10.1.2.4/'],
  ['10.0.0.0/8', 'http://10.200.1.1/'],
  ['10.0.0.0/8', 'http://11.0.0.1/'],
  ['10.1.2.0/24', 'http://10.1.2.200:8080/'],
  ['10.1.2.3/32', 'http://10.1.2.3/'],
  ['10.1.2.3/0', 'http://10.1.2.3/'],
  ['10.1.2.3/0', 'http://10.9.9.9/'],
  ['10.1.2.3/33', 'http://10.1.2.3/'],
  ['10.1.2.3/-1', 'http://10.1.2.3/'],
  ['10.1.2.3/x', 'http://10.1.2.3/'],
  ['0.0.0.0/1', 'http://127.0.0.1/'],
  ['128.0.0.0/1', 'http://127.0.0.1/'],
  ['1.2.3', 'http://1.2.3.4/'],
  ['2.3.4', 'http://1.2.3.4/'],
  ['010.1.2.3', 'http://10.1.2.3/'],
  ['10.1.2.3', 'http://10.1.515/'],
  ['127.0.0.1', 'http://127.1/'],
  ['localhost', 'http://127.0.0.1/'],
  ['::1', 'http://[::1]/'],
  ['[::1]', 'http://[::1]/'],
  ['0:0::1', 'http://[::1]:8080/'],
  ['::1', 'http://[::2]/'],
  ['fe80::/10', 'http://[fe80::1]/'],
  ['fe80::/10', 'http://[febf::1]/'],
  ['fe80::/10', 'http://[fec0::1]/'],
  ['fe80::/9', 'http://[fe80::1]/'],
  ['fe80::/9', 'http://[ff00::1]/'],
  ['2001:db8::/32', 'http://[2001:db8:1::1]/'],
  ['2001:db8::/32', 'http://[2001:db9::1]/'],
  ['2001:db8::/129', 'http://[2001:db8::1]/'],
  ['::ffff:10.1.2.3', 'http://[::ffff:a01:203]/'],
  ['10.1.2.3', 'http://[::ffff:10.1.2.3]/'],
  ['::1', 'http://[0:0::1]/'],
  ['FE80::1', 'http://[fe80::1]/'],
  ['.::1', 'http://[::1]/'],
  ['a.test\nb.test', 'http://b.test/'],
  ['bücher.example', 'http://bücher.example/'],
  ['xn--bcher-kva.example', 'http://bücher.example/'],
  ['example', 'http://www.bücher.example/'],
  // A trailing dot makes an address a name: names and suffixes match it, ranges do not.
  ['10.1.2.3', 'http://10.1.2.3./'],
  ['10.1.2.3.', 'http://10.1.2.3./'],
  ['.10.1.2.3', 'http://10.1.2.3./'],
  ['2.3', 'http://10.1.2.3./'],
  ['10.0.0.0/8', 'http://10.1.2.3./'],
  ['10.1.2.3', 'http://0xa.1.2.3./'],
  ['0xa.1.2.3', 'http://0xa.1.2.3./'],
  ['10.1.2.3.', 'http://10.1.2.3/'],
  ['2.3', 'http://u:p@10.1.2.3.:8080/x'],
  // IPv6 literals as curl writes them: as written unless inet_ntop's form is shorter.
  ['::ffff:10.1.2.3', 'http://u@[::ffff:10.1.2.3]:8080/'],
  ['::ffff:a01:203', 'http://[::ffff:10.1.2.3]/'],
  ['::ffff:a01:203', 'http://[::FFFF:A01:203]/'],
  ['::ffff:10.1.2.3', 'http://[0:0::ffff:10.1.2.3]/'],
  ['::10.1.2.3', 'http://[0:0::a01:203]/'],
  ['::10.1.2.3', 'http://[::a01:203]/'],
  ['::ffff:0.0.0.0', 'http://[0::ffff:0:0]/'],
  ['0:0::1', 'http://[0:0::1]/'],
];

// [no_proxy, URL] that curl bypasses and the matcher does not, reading the list more soundly: curl
// reads a prefix length past 32 bits modulo 2^32 (/4294967304 as /8, /4294967296 as none, i.e.
// /32); the matcher takes every length above 32 for one that matches nothing.
const DEPARTURES = [
  ['10.1.2.3/4294967304', 'http://10.200.2.3/'],
  ['10.1.2.3/4294967296', 'http://10.1.2.3/'],
];

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// With --connect-to, curl reaches the target through the proxy with a CONNECT tunnel (to the
// local server's address); the proxy answers the tunnelled request itself.
function startProxy() {
  const proxy = http.createServer((request, response) => response.end('proxy'));
  proxy.on('connect', (request, socket) => {
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    socket.once('data', () =>
      socket.end('HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nproxy'),
    );
  });
  return listen(proxy);
}

function runCurl(env, args) {
  return new Promise((resolve) => {
    execFile('curl', args, { env, timeout: 20000 }, (error, stdout, stderr) =>
      resolve({ error, stdout, stderr }),
    );
  });
}

const curlVersion = spawnSync('curl', ['--version'], { encoding: 'utf8' });
const skip = curlVersion.status === 0 ? false : 'curl is not installed (scripts/setup-debian.sh)';

test('matchesNoProxy agrees with curl on every row', { skip }, async (t) => {
  t.diagnostic(curlVersion.stdout.split('\n')[0]);
  const proxy = await startProxy();
  const direct = await listen(http.createServer((request, response) => response.end('direct')));
  t.after(() => {
    proxy.close();
    direct.close();
  });
  // A UTF-8 locale lets curl read non-ASCII host names (IDN).
  const env = {
    PATH: process.env.PATH,
    LC_ALL: 'C.UTF-8',
    http_proxy: `http://127.0.0.1:${proxy.address().port}`,
  };
  const connectTo = `::127.0.0.1:${direct.address().port}`;
  const asked = [...ROWS, ...DEPARTURES];
  const answers = await Promise.all(
    asked.map(([noProxy, url]) =>
      runCurl({ ...env, no_proxy: noProxy }, [
        '-s',
        '--max-time',
        '15',
        '--connect-to',
        connectTo,
        url,
      ]),
    ),
  );
  const bypasses = asked.map(([noProxy, url], i) => {
    const { stdout, stderr } = answers[i];
    assert.ok(
      ['proxy', 'direct'].includes(stdout),
      `curl for ${JSON.stringify([noProxy, url])}: ${stdout}${stderr}`,
    );
    return stdout === 'direct';
  });
  for (const [i, [noProxy, url]] of ROWS.entries()) {
    const curl = bypasses[i];
    await t.test(`${JSON.stringify(noProxy)} ${url}: curl ${curl ? 'bypasses' : 'proxies'}`, () => {
      assert.equal(matchesNoProxy(noProxy, url), curl);
    });
  }
  for (const [i, [noProxy, url]] of DEPARTURES.entries()) {
    await t.test(`${JSON.stringify(noProxy)} ${url}: curl bypasses, the matcher does not`, () => {
      assert.equal(bypasses[ROWS.length + i], true, 'curl no longer departs here');
      assert.equal(matchesNoProxy(noProxy, url), false);
    });
  }
});
