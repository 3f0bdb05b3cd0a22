'use strict';

// The Linux library's answers from the environment, each case in a child process with an
// environment of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');

const addonPath = require.resolve('../helpers/addon');

// Runs `body` (which may await `ask(name, ...args)`) in a child with exactly `environment`
// (plus PATH) and returns what it printed as JSON.
function inChild(environment, body) {
  const script = `
    const addon = require(${JSON.stringify(addonPath)});
    const ask = (name, ...args) => new Promise((resolve) => addon[name](...args, resolve));
    (async () => { console.log(JSON.stringify(await (async () => { ${body} })())); })();`;
  const env = { PATH: process.env.PATH, ...environment };
  if (process.env.PROXY_RESOLVER_ADDON) env.PROXY_RESOLVER_ADDON = process.env.PROXY_RESOLVER_ADDON;
  const result = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', env });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

const PROXIES = `return Promise.all(['http://h/', 'https://h/', 'ftp://h/', 'socks://h/', 'ws://h/']
  .map((input) => ask('ProxiesForURL', { input })));`;

test('proxy variables become the manual proxy of each scheme', async (t) => {
  // [label, environment, answers for http, https, ftp, socks and ws URLs]
  const CASES = [
    ['nothing set', {}, ['http://h/', 'https://h/', 'ftp://h/', 'socks://h/', 'ws://h/']],
    [
      'http_proxy only',
      { http_proxy: 'http://user:secret@p1:8080/' },
      ['p1:8080', 'https://h/', 'ftp://h/', 'socks://h/', 'ws://h/'],
    ],
    [
      'each scheme and all_proxy as the default',
      {
        http_proxy: 'p1:80',
        https_proxy: 'https://p2:443',
        ftp_proxy: 'p3:21',
        all_proxy: 'p0:3128',
      },
      ['p1:80', 'p2:443', 'p3:21', 'p0:3128', 'p0:3128'],
    ],
    [
      'upper case is a fallback, HTTP_PROXY ignored',
      { HTTP_PROXY: 'cgi:80', HTTPS_PROXY: 'up:443', https_proxy: 'low:443', FTP_PROXY: 'f:21' },
      ['http://h/', 'low:443', 'f:21', 'socks://h/', 'ws://h/'],
    ],
    [
      'a SOCKS all_proxy is a socks entry',
      { all_proxy: 'socks5://s:1080' },
      ['http://h/', 'https://h/', 'ftp://h/', 's:1080', 'ws://h/'],
    ],
    [
      'socks5h and socks4a are SOCKS too',
      { https_proxy: 'socks4a://a:1', all_proxy: 'socks5h://s:1080' },
      ['http://h/', 'https://h/', 'ftp://h/', 'a:1', 'ws://h/'],
    ],
    [
      'a value that would add rules is ignored',
      {
        http_proxy: 'http://p1;https=evil:1',
        https_proxy: 'p2:443 ftp=evil:2',
        ftp_proxy: 'p3:21',
      },
      ['http://h/', 'https://h/', 'p3:21', 'socks://h/', 'ws://h/'],
    ],
    [
      'credentials end at the last @',
      { http_proxy: 'http://u:pa/ss@p1:8080/', https_proxy: 'u:p@ss@p2:443' },
      ['p1:8080', 'p2:443', 'ftp://h/', 'socks://h/', 'ws://h/'],
    ],
    [
      'empty values count as unset',
      { http_proxy: '', all_proxy: '' },
      ['http://h/', 'https://h/', 'ftp://h/', 'socks://h/', 'ws://h/'],
    ],
  ];
  for (const [label, environment, expected] of CASES) {
    await t.test(label, () => assert.deepEqual(inChild(environment, PROXIES), expected));
  }
});

test('no_proxy with a loopback entry or * exempts local addresses', async (t) => {
  const CASES = [
    [{}, 'true'],
    [{ no_proxy: 'localhost' }, 'false'],
    [{ NO_PROXY: 'example.com,127.0.0.1' }, 'false'],
    [{ no_proxy: '::1' }, 'false'],
    [{ no_proxy: '*' }, 'false'],
    [{ no_proxy: 'example.com,.corp' }, 'true'],
  ];
  for (const [environment, expected] of CASES) {
    await t.test(JSON.stringify(environment), () => {
      assert.equal(inChild(environment, "return ask('LocalhostProxied');"), expected);
    });
  }
});

test('there is no PAC source on Linux', () => {
  assert.equal(inChild({ http_proxy: 'p1:80' }, "return ask('PacProxyStatus');"), 'noPacFile');
});

test('the locale variables become the locale name', async (t) => {
  const CASES = [
    [{}, 'en_US'],
    [{ LANG: 'C.UTF-8' }, 'en_US'],
    [{ LANG: 'POSIX' }, 'en_US'],
    [{ LANG: 'fr_CA.UTF-8' }, 'fr_CA'],
    [{ LANG: 'de_DE.ISO-8859-15@euro' }, 'de_DE'],
    [{ LANG: 'zh_SG.UTF-8' }, 'zh_CN'],
    [{ LANG: 'pt_PT.UTF-8' }, 'pt_BR'],
    [{ LANG: 'ar_MA.UTF-8' }, 'fr_MA'],
    [{ LANG: 'hi_IN.UTF-8' }, 'en_US'],
    [{ LANG: 'de_DE.UTF-8', LC_ALL: 'es_MX.UTF-8' }, 'es_MX'],
    [{ LANG: 'de_DE.UTF-8', LC_ALL: '' }, 'de_DE'],
    // The display language picks the language; the region comes from LC_CTYPE's when it is
    // of the same language.
    [{ LANG: 'de_DE.UTF-8', LC_MESSAGES: 'en_US.UTF-8', LC_CTYPE: 'en_GB.UTF-8' }, 'en_GB'],
    [{ LANG: 'de_DE.UTF-8', LC_MESSAGES: 'en_GB.UTF-8' }, 'en_GB'],
    [{ LC_MESSAGES: 'fr_FR.UTF-8', LC_CTYPE: 'fr_CA.UTF-8' }, 'fr_CA'],
  ];
  for (const [environment, expected] of CASES) {
    await t.test(JSON.stringify(environment), () => {
      assert.equal(inChild(environment, "return ask('GetOSLocale');"), expected);
    });
  }
});

test('a change of process.env applies to the requests made after it', () => {
  const body = `
    const before = ask('ProxiesForURL', { input: 'http://h/' });
    process.env.http_proxy = 'p1:80';
    process.env.LANG = 'ja_JP.UTF-8';
    const after = [ask('ProxiesForURL', { input: 'http://h/' }), ask('GetOSLocale')];
    delete process.env.http_proxy;
    return Promise.all([before, ...after, ask('ProxiesForURL', { input: 'http://h/' })]);`;
  assert.deepEqual(inChild({ LANG: 'en_GB.UTF-8' }, body), [
    'http://h/',
    'p1:80',
    'ja_JP',
    'http://h/',
  ]);
});
