'use strict';

// resolveProxy and proxyConfiguration over the Linux library: the proxy variables as curl reads
// them, each server with the kind its URL names, and no_proxy applied.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { execFile, spawnSync } = require('node:child_process');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');

const api = createPromiseApi(addon);
const VARIABLES = [
  'http_proxy',
  'HTTP_PROXY',
  'https_proxy',
  'HTTPS_PROXY',
  'ftp_proxy',
  'FTP_PROXY',
  'all_proxy',
  'ALL_PROXY',
  'no_proxy',
  'NO_PROXY',
];

// Runs `body` with exactly `environment` as the proxy variables; the library reads them when a
// request is made.
async function withVariables(environment, body) {
  const saved = Object.fromEntries(VARIABLES.map((name) => [name, process.env[name]]));
  for (const name of VARIABLES) delete process.env[name];
  Object.assign(process.env, environment);
  try {
    return await body();
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

test('a manual proxy is bypassed for the hosts no_proxy names, as curl bypasses it', async () => {
  await withVariables(
    { https_proxy: 'http://proxy.corp:3128', no_proxy: 'localhost,.corp' },
    async () => {
      assert.deepEqual(await api.resolveProxy('https://intranet.corp/'), ['DIRECT']);
      assert.deepEqual(await api.resolveProxy('https://localhost/'), ['DIRECT']);
      assert.deepEqual(await api.resolveProxy('https://example.com/'), ['PROXY proxy.corp:3128']);
      assert.equal(await api.proxyForUrl('https://intranet.corp/'), null);
      // The server choice of the nine functions keeps its meaning: no bypass list.
      const server = await new Promise((resolve) =>
        addon.ProxiesForURL({ input: 'https://intranet.corp/' }, resolve),
      );
      assert.equal(server, 'proxy.corp:3128');
    },
  );
});

test('proxyForUrl: the first entry as a proxy URL of its kind, null for direct', async (t) => {
  // [label, variables, URL, answer]
  const CASES = [
    ['an http proxy', { http_proxy: 'http://p1:80' }, 'http://h/', 'http://p1:80'],
    ['an https proxy', { https_proxy: 'https://p:8443' }, 'https://h/', 'https://p:8443'],
    [
      'socks5h through all_proxy',
      { ALL_PROXY: 'socks5h://s:1083' },
      'http://h/',
      'socks5://s:1083',
    ],
    ['socks4a', { all_proxy: 'socks4a://s:1081' }, 'https://h/', 'socks4://s:1081'],
    ['socks without a version', { all_proxy: 'socks://[::1]' }, 'ftp://h/', 'socks://[::1]:1080'],
    [
      'no_proxy exempts the host',
      { https_proxy: 'p:3128', no_proxy: '.corp' },
      'https://a.corp/',
      null,
    ],
    ['no_proxy exempts SOCKS too', { all_proxy: 'socks5://s:1', no_proxy: '*' }, 'http://h/', null],
    ['nothing set', {}, 'http://h/', null],
    ['the scheme in capitals', { http_proxy: 'p1:80' }, 'HTTP://h/', 'http://p1:80'],
    ['a leading space', { http_proxy: 'p1:80', no_proxy: 'h' }, ' http://h/', null],
  ];
  for (const [label, variables, url, answer] of CASES) {
    await t.test(label, async () => {
      await withVariables(variables, async () => assert.equal(await api.proxyForUrl(url), answer));
    });
  }
});

test('each proxy URL gives the kind of server it names', async (t) => {
  // [label, variables, URL, answer]
  const CASES = [
    ['socks4', { all_proxy: 'socks4://s:1080' }, 'http://h/', ['SOCKS4 s:1080']],
    ['socks4a', { all_proxy: 'socks4a://s:1081' }, 'http://h/', ['SOCKS4 s:1081']],
    ['socks5', { https_proxy: 'socks5://s:1082' }, 'https://h/', ['SOCKS5 s:1082']],
    [
      'socks5h, scheme in capitals',
      { all_proxy: 'SOCKS5H://s:1083' },
      'ftp://h/',
      ['SOCKS5 s:1083'],
    ],
    ['socks without a version', { all_proxy: 'socks://s:1084' }, 'http://h/', ['SOCKS s:1084']],
    ['an https proxy URL', { https_proxy: 'https://p:8443' }, 'https://h/', ['HTTPS p:8443']],
    [
      'an http proxy URL with credentials',
      { http_proxy: 'http://u:p@p1:80/' },
      'http://h/',
      ['PROXY p1:80'],
    ],
    [
      "curl's default ports",
      { https_proxy: 'https://p', http_proxy: 'p1' },
      'https://h/',
      ['HTTPS p:443'],
    ],
    [
      "curl's default port for others",
      { http_proxy: 'p1', https_proxy: 'https://p' },
      'http://h/',
      ['PROXY p1:1080'],
    ],
    ['IPv6 proxy, no port', { all_proxy: 'socks5://[::1]' }, 'http://h/', ['SOCKS5 [::1]:1080']],
    [
      "the scheme's own variable before all_proxy",
      { https_proxy: 'p2:443', all_proxy: 'p0:3128' },
      'https://h/',
      ['PROXY p2:443'],
    ],
    [
      'all_proxy for a scheme without one',
      { http_proxy: 'p1:80', all_proxy: 'socks5://s:1' },
      'wss://h/',
      ['SOCKS5 s:1'],
    ],
    [
      'a scheme curl refuses is passed over',
      { https_proxy: 'gopher://x:1', all_proxy: 'p0:3128' },
      'https://h/',
      ['PROXY p0:3128'],
    ],
    ['upper case as the fallback', { HTTPS_PROXY: 'up:443' }, 'https://h/', ['PROXY up:443']],
    ['HTTP_PROXY is never read', { HTTP_PROXY: 'cgi:80' }, 'http://h/', ['DIRECT']],
    ['nothing set', {}, 'http://h/', ['DIRECT']],
  ];
  for (const [label, variables, url, answer] of CASES) {
    await t.test(label, async () => {
      await withVariables(variables, async () =>
        assert.deepEqual(await api.resolveProxy(url), answer),
      );
    });
  }
});

test('no_proxy applies to every kind of manual proxy, in either case', async (t) => {
  // [label, variables, URL, answer]
  const CASES = [
    [
      'NO_PROXY as the fallback',
      { all_proxy: 'socks5://s:1', NO_PROXY: 'h.example' },
      'http://h.example/',
      ['DIRECT'],
    ],
    [
      '"*" exempts everything',
      { https_proxy: 'https://p:1', no_proxy: '*' },
      'https://h/',
      ['DIRECT'],
    ],
    [
      'a CIDR range',
      { http_proxy: 'p1:80', no_proxy: '10.0.0.0/8' },
      'http://10.1.2.3/',
      ['DIRECT'],
    ],
    [
      'a host outside the list',
      { http_proxy: 'p1:80', no_proxy: '.corp' },
      'http://corp.example/',
      ['PROXY p1:80'],
    ],
  ];
  for (const [label, variables, url, answer] of CASES) {
    await t.test(label, async () => {
      await withVariables(variables, async () =>
        assert.deepEqual(await api.resolveProxy(url), answer),
      );
    });
  }
});

test('proxyConfiguration is the environment in the shape of the user settings', async () => {
  // No desktop named: the environment or nothing.
  const desktop = process.env.XDG_CURRENT_DESKTOP;
  delete process.env.XDG_CURRENT_DESKTOP;
  await withVariables(
    {
      https_proxy: 'http://proxy.corp:3128',
      all_proxy: 'socks5://s:1080',
      no_proxy: 'localhost,.corp',
    },
    async () => {
      assert.deepEqual(await api.proxyConfiguration(), {
        autoDetect: false,
        autoConfigUrl: null,
        proxy: 'https=proxy.corp:3128;socks=s:1080',
        bypass: 'localhost,.corp',
        source: 'environment',
      });
    },
  );
  await withVariables({}, async () => {
    assert.deepEqual(await api.proxyConfiguration(), {
      autoDetect: false,
      autoConfigUrl: null,
      proxy: null,
      bypass: null,
      source: 'none',
    });
  });
  if (desktop !== undefined) process.env.XDG_CURRENT_DESKTOP = desktop;
});

// A local server that notes whether anyone connected, then hangs up.
function connectionRecorder() {
  const server = net.createServer((socket) => {
    server.connected = true;
    socket.destroy();
  });
  server.connected = false;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const runCurl = (env, args) =>
  new Promise((resolve) => execFile('curl', args, { env, timeout: 20000 }, resolve));
const curlVersion = spawnSync('curl', ['--version'], { encoding: 'utf8' });
const noCurl = curlVersion.status === 0 ? false : 'curl is not installed (scripts/setup-debian.sh)';

test('proxyForUrl names the proxy curl connects to, or null where curl goes direct', {
  skip: noCurl,
}, async (t) => {
  // [variables, URL]: each "{proxy}" is a server of its own. The proxy URL's scheme gives the
  // kind of the answer, curl's choice gives the server.
  const ROWS = [
    [{ https_proxy: 'http://{proxy}', no_proxy: '.corp' }, 'https://intranet.corp/'],
    [{ https_proxy: 'http://{proxy}', no_proxy: '.corp' }, 'https://example.com/'],
    [{ https_proxy: 'https://{proxy}' }, 'https://example.com/'],
    [{ ALL_PROXY: 'socks5h://{proxy}' }, 'http://example.com/'],
    [{ all_proxy: 'socks5://{proxy}', no_proxy: 'example.com' }, 'http://www.example.com/'],
    [{ all_proxy: 'socks4://{proxy}' }, 'https://example.com/'],
    [{ all_proxy: 'socks4a://{proxy}' }, 'http://example.com/'],
    [{ http_proxy: '{proxy}' }, 'HTTP://EXAMPLE.COM/'],
    [{ http_proxy: 'http://{proxy}', all_proxy: 'socks5://{proxy}' }, 'http://example.com/'],
    [{ http_proxy: 'http://{proxy}', all_proxy: 'socks5://{proxy}' }, 'https://example.com/'],
    [{ HTTP_PROXY: 'http://{proxy}' }, 'http://example.com/'],
    [{ https_proxy: 'http://{proxy}', NO_PROXY: '*' }, 'https://example.com/'],
    [{ http_proxy: 'http://{proxy}', no_proxy: '10.0.0.0/8' }, 'http://10.1.2.3/'],
    [{ http_proxy: 'http://{proxy}', no_proxy: '10.0.0.0/8' }, 'http://10.1.2.3./'],
    [{ http_proxy: 'http://{proxy}', no_proxy: '::1' }, 'http://[::1]/'],
    [{ http_proxy: 'http://{proxy}' }, 'http://localhost/'],
  ];
  const KINDS = {
    http: 'http',
    https: 'https',
    socks5h: 'socks5',
    socks5: 'socks5',
    socks4: 'socks4',
    socks4a: 'socks4',
  };
  const servers = [];
  t.after(() => servers.forEach((server) => server.close()));
  const rows = await Promise.all(
    ROWS.map(async ([template, url]) => {
      const direct = await connectionRecorder();
      servers.push(direct);
      const variables = {};
      const proxies = [];
      for (const [name, value] of Object.entries(template)) {
        if (!value.includes('{proxy}')) {
          variables[name] = value;
          continue;
        }
        const server = await connectionRecorder();
        servers.push(server);
        const address = `127.0.0.1:${server.address().port}`;
        variables[name] = value.replace('{proxy}', address);
        const scheme = /^([a-z0-9]+):\/\//.exec(value)?.[1] ?? 'http';
        proxies.push({ server, answer: `${KINDS[scheme]}://${address}` });
      }
      // Every target host is sent to the direct server, so nothing leaves loopback.
      const connectTo = `::127.0.0.1:${direct.address().port}`;
      await runCurl({ PATH: process.env.PATH, ...variables }, [
        '-s',
        '--max-time',
        '15',
        '--connect-to',
        connectTo,
        url,
      ]);
      const chosen = proxies.filter(({ server }) => server.connected);
      return { template, variables, url, chosen, direct: direct.connected };
    }),
  );
  for (const { template, variables, url, chosen, direct } of rows) {
    await t.test(`${JSON.stringify(template)} ${url}`, async () => {
      assert.equal(
        chosen.length + (direct ? 1 : 0),
        1,
        'curl connected to no server, or to more than one',
      );
      const expected = direct ? null : chosen[0].answer;
      await withVariables(variables, async () =>
        assert.equal(await api.proxyForUrl(url), expected),
      );
    });
  }
});
