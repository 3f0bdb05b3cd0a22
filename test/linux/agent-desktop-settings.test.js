'use strict';

// The agent over the desktop's proxy settings, end to end: GNOME's keys through GLib's keyfile
// backend (changed with the gsettings tool) and KDE's kioslaverc (changed by a rename), a PAC
// script served from loopback that names a dead proxy ahead of squid, and the settings changed
// while a process holds an agent. The agent runs in a child, which reads the settings as a
// desktop application would; squid's access logs show which proxy carried each request. Each
// peer is first proved with curl.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const http = require('node:http');
const { startSquid, startOrigins, missingSquid } = require('../helpers/squid-proxy');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { startPacRoutes, script } = require('../helpers/pac-routes-server');
const desktop = require('../helpers/desktop-agent');

const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const missing = missingSquid({ negotiate: false });
const noSquid = missing.length ? `squid is not installed (${missing.join(', ')})` : false;
const skip = noCurl || noSquid;
const noGnome = desktop.gnomeSkipReason();

// Bounds against a hang only: the tests assert no timing.
const POLL_TRIES = 100;
const POLL_PAUSE_MS = 100;
const EXIT_BOUND_MS = 10_000;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function curl(args) {
  return new Promise((resolve) => {
    execFile(
      'curl',
      ['--silent', '--show-error', '--max-time', '10', ...args],
      { env: { PATH: process.env.PATH } },
      (error, out, err) => resolve({ status: error ? error.code : 0, out, err }),
    );
  });
}

// An origin that answers at once, but for the paths it was told to hold: hold(path) answers
// { arrived, release }, arrived resolving once that path's request has come, its answer going
// out at release().
async function startHeldOrigin() {
  const holds = new Map();
  const server = http.createServer(async (request, response) => {
    const held = holds.get(request.url);
    if (held) {
      held.arrive();
      await held.released;
    }
    response.end(`held origin: ${request.url}`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    hold: (path) => {
      const held = {};
      held.arrived = new Promise((resolve) => (held.arrive = resolve));
      held.released = new Promise((resolve) => (held.release = resolve));
      holds.set(path, held);
      return held;
    },
    close: () => {
      for (const held of holds.values()) held.release();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

let origins;
let held;
let squids;
let dead;
let pac;
const pacScripts = {};

test.before(async () => {
  if (skip) return;
  origins = await startOrigins();
  held = await startHeldOrigin();
  squids = { A: await startSquid(null), B: await startSquid(null) };
  dead = await startDeadProxies();
  // Each test sets its own paths' scripts.
  pac = await startPacRoutes(
    new Proxy({}, { get: (_, route) => pacScripts[route] && script(pacScripts[route]) }),
  );
});
test.after(async () => {
  if (skip) return;
  await Promise.all([origins, held, squids.A, squids.B, dead, pac].map((peer) => peer.close()));
});

const deadThenSquid = (kind) =>
  `function FindProxyForURL(url, host) {
    return "PROXY 127.0.0.1:${dead[kind].port}; PROXY localhost:${squids.A.port}";
  }`;

const loggedCounts = (url) =>
  Object.fromEntries(
    Object.entries(squids).map(([name, squid]) => [
      name,
      squid.accessLog().filter((line) => line.includes(` GET ${url} `)).length,
    ]),
  );

// Which squid has logged a request for `url` since `counts` were taken (none by default), once
// one has: squid writes a request's line as soon as it has ended. Its query is not logged.
async function carrier(url, counts = { A: 0, B: 0 }) {
  for (let tries = 0; tries < 100; tries += 1) {
    const now = loggedCounts(url);
    const grown = Object.keys(squids).filter((name) => now[name] > counts[name]);
    if (grown.length > 0) return grown.join('+');
    await pause(50);
  }
  return 'none';
}

// Which squid carried a request for `url` through the child's agent, answered 200.
async function carriedBy(child, url) {
  const counts = loggedCounts(url);
  const answer = await child.ask(`get ${url}`);
  assert.equal(answer.statusCode, 200, JSON.stringify(answer));
  return carrier(url, counts);
}

test('curl: each squid reaches both origins; the dead proxies fail; the script is served', {
  skip,
}, async () => {
  pacScripts['/curl.pac'] = deadThenSquid('closing');
  for (const squid of Object.values(squids)) {
    const plain = await curl(['--proxy', squid.url, `${origins.httpUrl}?curl`]);
    assert.equal(plain.out, 'plain origin: GET /plain?curl', plain.err);
    const secure = await curl(['--proxy', squid.url, '--cacert', origins.caFile, origins.httpsUrl]);
    assert.equal(secure.out, 'secure origin: GET /secure', secure.err);
    const answer = await curl(['--proxy', squid.url, `${held.url}/quick`]);
    assert.equal(answer.out, 'held origin: /quick', answer.err);
  }
  // curl's codes: 52, an empty reply, or 56, a reset; 28, its own deadline (the later
  // --max-time) passed.
  for (const [kind, codes] of [
    ['closing', [52, 56]],
    ['silent', [28]],
  ]) {
    const proxy = `http://127.0.0.1:${dead[kind].port}`;
    const failed = await curl(['--max-time', '2', '--proxy', proxy, origins.httpUrl]);
    assert.ok(codes.includes(failed.status), `${kind}: ${failed.status} ${failed.err}`);
    assert.equal(failed.out, '');
  }
  assert.equal((await curl([`${pac.base}/curl.pac`])).out, pacScripts['/curl.pac']);
});

// [label, skip, the settings naming a PAC URL]
const PAC_DESKTOPS = [
  ['GNOME auto', noGnome, (t, url) => desktop.gnomeSettings(t, desktop.gnomeAuto(url))],
  ['KDE ProxyType 2', false, (t, url) => desktop.kdeSettings(t, desktop.kdeAuto(url))],
];

test('a PAC script naming a dead proxy then squid: requests reach the origins through squid', {
  skip,
}, async (t) => {
  for (const [label, skipCase, settings] of PAC_DESKTOPS) {
    await t.test(label, { skip: skipCase }, async (st) => {
      const route = `/${label.split(' ')[0]}.pac`;
      pacScripts[route] = deadThenSquid('closing');
      const child = await desktop.startAgentChild(st, {
        ...settings(st, `${pac.base}${route}`),
        AGENT_CHILD_CA: origins.ca,
      });
      const before = dead.closing.connections();
      const secure = await child.ask(`many 30 ${origins.httpsUrl}`);
      assert.deepEqual(secure.answers, Array(30).fill(200));
      // Tried once, for all 30 together, then passed over.
      assert.equal(dead.closing.connections(), before + 1);
      const plainUrl = `${origins.httpUrl}/${label.split(' ')[0]}`;
      const plain = await child.ask(`many 30 ${plainUrl}`);
      assert.deepEqual(plain.answers, Array(30).fill(200));
      assert.equal(dead.closing.connections(), before + 1);
      for (let n = 0; n < 30; n += 1) assert.equal(await carrier(`${plainUrl}/${n}`), 'A');
      const answer = await child.ask(`get ${plainUrl}-body`);
      assert.equal(answer.body, `plain origin: GET /plain/${label.split(' ')[0]}-body`);
    });
  }
});

// The request sent to a proxy in the absolute form goes out as soon as TCP connects, so a proxy
// that then hangs up or never answers is only found dead after the request has gone.
test('http: targets first: a dead proxy that took the request passes it on, tried boundedly', {
  skip,
}, async (t) => {
  for (const kind of ['closing', 'silent']) {
    await t.test(kind, { timeout: 10_000 }, async (st) => {
      pacScripts[`/${kind}.pac`] = deadThenSquid(kind);
      const child = await desktop.startAgentChild(
        st,
        desktop.kdeSettings(st, desktop.kdeAuto(`${pac.base}/${kind}.pac`)),
      );
      const before = dead[kind].connections();
      const plain = await child.ask(`many 20 ${origins.httpUrl}/${kind}`);
      assert.deepEqual(plain.answers, Array(20).fill(200));
      const tried = dead[kind].connections() - before;
      assert.ok(tried <= 2, `the dead proxy was tried ${tried} times`);
    });
  }
});

// [label, skip, first settings, the change]
const CHANGES = [
  [
    'GNOME: manual proxy A → manual proxy B',
    noGnome,
    (t) => desktop.gnomeSettings(t, desktop.gnomeManual(squids.A.port)),
    (env) => desktop.setGnome(env, desktop.gnomeManual(squids.B.port)),
  ],
  [
    'GNOME: manual proxy A → a PAC script naming B',
    noGnome,
    (t) => desktop.gnomeSettings(t, desktop.gnomeManual(squids.A.port)),
    (env) => desktop.setGnome(env, desktop.gnomeAuto(`${pac.base}/to-b.pac`)),
  ],
  [
    'KDE: manual proxy A → manual proxy B, kioslaverc renamed over',
    false,
    (t) => desktop.kdeSettings(t, desktop.kdeManual(squids.A.port)),
    (env) => desktop.replaceKioslaverc(env, desktop.kdeManual(squids.B.port)),
  ],
  [
    'KDE: manual proxy A → a PAC script naming B, kioslaverc renamed over',
    false,
    (t) => desktop.kdeSettings(t, desktop.kdeManual(squids.A.port)),
    (env) => desktop.replaceKioslaverc(env, desktop.kdeAuto(`${pac.base}/to-b.pac`)),
  ],
];

test('a change while an agent runs: new requests follow it, one in flight ends on its route', {
  skip,
}, async (t) => {
  pacScripts['/to-b.pac'] =
    `function FindProxyForURL(url, host) { return "PROXY localhost:${squids.B.port}"; }`;
  for (const [label, skipCase, settings, change] of CHANGES) {
    await t.test(label, { skip: skipCase }, async (st) => {
      const env = settings(st);
      const child = await desktop.startAgentChild(st, env);
      const tag = label.replace(/\W+/g, '-');
      // One URL throughout, so that what the agent keeps for it must be forgotten.
      const url = `${origins.httpUrl}/${tag}`;
      assert.equal(await carriedBy(child, url), 'A');
      const hold = held.hold(`/held-${tag}`);
      const heldUrl = `${held.url}/held-${tag}`;
      const inFlight = child.ask(`get ${heldUrl}`);
      await hold.arrived;
      change(env);
      let by = 'A';
      for (let n = 0; by === 'A' && n < POLL_TRIES; n += 1) {
        await pause(POLL_PAUSE_MS);
        by = await carriedBy(child, url);
      }
      assert.equal(by, 'B', 'new requests never went through the new proxy');
      // The settings stay as they are now.
      assert.equal(await carriedBy(child, url), 'B');
      hold.release();
      assert.deepEqual(await inFlight, { statusCode: 200, body: `held origin: /held-${tag}` });
      assert.equal(await carrier(heldUrl), 'A');
    });
  }
});

test('a process with an agent and nothing else to do ends by itself', {
  skip,
}, async (t) => {
  pacScripts['/exits.pac'] =
    `function FindProxyForURL(url, host) { return "PROXY localhost:${squids.A.port}"; }`;
  for (const [label, skipCase, settings] of PAC_DESKTOPS) {
    await t.test(label, { skip: skipCase }, async (st) => {
      const child = await desktop.startAgentChild(st, {
        ...settings(st, `${pac.base}/exits.pac`),
        AGENT_CHILD_CA: origins.ca,
      });
      // Sockets kept alive through squid for each kind of target, and the watch running.
      assert.equal((await child.ask(`get ${origins.httpUrl}?exits`)).statusCode, 200);
      assert.equal((await child.ask(`get ${origins.httpsUrl}?exits`)).statusCode, 200);
      const { left } = await child.ask('leave');
      const threads = label.startsWith('GNOME')
        ? ['proxy-changes', 'proxy-gsettings']
        : ['proxy-changes'];
      assert.deepEqual(left, threads);
      let bound;
      const ended = await Promise.race([
        child.exited,
        new Promise((resolve) => (bound = setTimeout(resolve, EXIT_BOUND_MS, null))),
      ]);
      clearTimeout(bound);
      assert.ok(ended !== null, 'the process was still running');
      assert.deepEqual(ended, { code: 0, signal: null, stderr: '' });
    });
  }
});
