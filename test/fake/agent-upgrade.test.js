'use strict';

// An http: request that asks for an upgrade, through the agent and through the dispatcher: a
// proxy that takes requests carries it in a CONNECT tunnel to the target, where it goes in the
// origin form as if direct, with the fallback and the authentication any CONNECT has; its
// tunnels and the proxy's own sockets for absolute-form requests never carry each other's.
const test = require('node:test');
const assert = require('node:assert/strict');
const undici = require('undici');
const { startScriptedProxy } = require('../helpers/scripted-proxy');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { startRecordingSocks } = require('../helpers/socks-servers');
const { send } = require('../helpers/agent-requests');
const { certificateFor } = require('../helpers/squid-proxy');
const { assertNothingOpen } = require('../helpers/fake-platform');
const {
  startUpgradeOrigin,
  upgradeWithAgent,
  upgradeWithDispatcher,
  connectWithDispatcher,
} = require('../helpers/upgrade-origin');
const { fake, createDispatcher, FAST, answerEntries, agentFor } = require('../helpers/fake-agents');

const BASIC = `Basic ${Buffer.from('alice:pw').toString('base64')}`;

// Each client: one made for a test and closed after it, an upgrade, and a plain request.
const CLIENTS = {
  agent: {
    make: (t, options) => agentFor(t, { ...FAST, ...options }),
    upgrade: (url, agent) => upgradeWithAgent(url, { agent }),
    plain: async (url, agent) => (await send(url, { agent })).body,
  },
  dispatcher: {
    make: (t, options) => {
      const dispatcher = createDispatcher({ ...FAST, ...options });
      t.after(async () => {
        await dispatcher.destroy();
        assertNothingOpen(fake);
      });
      return dispatcher;
    },
    upgrade: (url, dispatcher) => upgradeWithDispatcher(url, dispatcher),
    plain: async (url, dispatcher) => (await undici.request(url, { dispatcher })).body.text(),
  },
};

let origin;
let dead;
let socks;
// Tunnels any CONNECT; answers other requests itself, with the connection they came on. With
// `basic`, it asks every CONNECT without alice's password for it, keeping the connection.
let proxy;
let basic;
// The same as `proxy` over TLS, trusted with `proxyCert`.
let secureProxy;
const proxyCert = certificateFor(['IP:127.0.0.1']);

const proxyAnswer =
  ({ asksBasic }) =>
  (request) => {
    if (request.method !== 'CONNECT') {
      return { status: 200, body: `proxied ${request.target} on ${request.connection}` };
    }
    if (asksBasic && request.headers['proxy-authorization'] !== BASIC) {
      return { status: 407, headers: { 'Proxy-Authenticate': 'Basic realm="r"' } };
    }
    return { tunnel: true };
  };

test.before(async () => {
  origin = await startUpgradeOrigin();
  dead = await startDeadProxies();
  socks = await startRecordingSocks();
  proxy = await startScriptedProxy(proxyAnswer({ asksBasic: false }));
  basic = await startScriptedProxy(proxyAnswer({ asksBasic: true }));
  secureProxy = await startScriptedProxy(proxyAnswer({ asksBasic: false }), { tls: proxyCert });
});
test.after(() =>
  Promise.all([origin, dead, socks, proxy, basic, secureProxy].map((peer) => peer.close())),
);
test.beforeEach(() => fake.resetFakes());

// What a proxy was asked after its first `count` requests: "METHOD target #connection".
const askedAfter = (peer, count) =>
  peer.requests.slice(count).map((r) => `${r.method} ${r.target} #${r.connection}`);

// A hang is a failure too: an upgraded socket that nothing reads waits forever.
const BOUNDED = { timeout: 10_000 };

for (const [name, client] of Object.entries(CLIENTS)) {
  test(
    `${name}: an upgrade goes through a CONNECT tunnel, in the origin form`,
    BOUNDED,
    async (t) => {
      const authority = `127.0.0.1:${origin.port}`;
      const good = `PROXY 127.0.0.1:${proxy.port}`;
      const CASES = [
        { label: 'PROXY', entries: [good] },
        { label: 'HTTPS', entries: [`HTTPS 127.0.0.1:${secureProxy.port}`], peer: secureProxy },
        {
          label: 'PROXY refused; PROXY good',
          entries: [`PROXY 127.0.0.1:${dead.refused.port}`, good],
        },
        {
          label: 'PROXY closing; PROXY good, the dead one then passed over',
          entries: [`PROXY 127.0.0.1:${dead.closing.port}`, good],
          dead: dead.closing,
        },
        { label: 'SOCKS5, as before', entries: [`SOCKS5 127.0.0.1:${socks.port}`], socks: true },
      ];
      for (const { label, entries, dead: deadProxy, socks: throughSocks, peer = proxy } of CASES) {
        await t.test(label, async (sub) => {
          answerEntries(...entries);
          const made = client.make(sub, { badProxyRetryMs: 60_000, ca: proxyCert.cert });
          const before = peer.requests.length;
          const socksBefore = socks.asked.length;
          const deadBefore = deadProxy?.connections();
          for (const n of [1, 2]) {
            const url = `${origin.url}/chat?n=${n}`;
            assert.equal(await client.upgrade(url, made), `hello /chat?n=${n}\nping\n`);
          }
          if (deadProxy) assert.equal(deadProxy.connections(), deadBefore + 1);
          const tunnels = throughSocks
            ? socks.asked.slice(socksBefore).map((asked) => `${asked.host}:${asked.port}`)
            : askedAfter(peer, before).map((line) => line.replace(/^CONNECT | #\d+$/g, ''));
          assert.deepEqual(tunnels, [authority, authority]);
        });
      }
    },
  );

  test(
    `${name}: a target that hangs up on its upgrade leaves its proxy good`,
    BOUNDED,
    async (t) => {
      answerEntries(`PROXY 127.0.0.1:${proxy.port}`, 'DIRECT');
      const made = client.make(t);
      const before = proxy.requests.length;
      // The second waits for the first's trial of the proxy, which its tunnel's 200 ends.
      const [hungUp, carried] = await Promise.allSettled([
        client.upgrade(`http://127.0.0.1:${dead.closing.port}/`, made),
        client.upgrade(`${origin.url}/b`, made),
      ]);
      assert.equal(hungUp.status, 'rejected');
      assert.equal(carried.value, 'hello /b\nping\n');
      assert.deepEqual(
        askedAfter(proxy, before).map((line) => line.replace(/ #\d+$/, '')),
        [`CONNECT 127.0.0.1:${dead.closing.port}`, `CONNECT 127.0.0.1:${origin.port}`],
      );
    },
  );

  test(`${name}: a 407 on the upgrade's CONNECT is answered with Basic`, BOUNDED, async (t) => {
    answerEntries(`PROXY 127.0.0.1:${basic.port}`);
    const made = client.make(t, { credentials: () => ({ username: 'alice', password: 'pw' }) });
    const before = basic.requests.length;
    assert.equal(await client.upgrade(`${origin.url}/a`, made), 'hello /a\nping\n');
    const asked = basic.requests.slice(before);
    assert.deepEqual(
      asked.map((r) => [r.method, r.headers['proxy-authorization'] ?? null, r.connection]),
      [
        ['CONNECT', null, asked[0].connection],
        ['CONNECT', BASIC, asked[0].connection],
      ],
    );
  });

  test(
    `${name}: upgrade tunnels and the proxy's own sockets carry no other's`,
    BOUNDED,
    async (t) => {
      answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
      const made = client.make(t);
      const before = proxy.requests.length;
      const plain = await client.plain(`${origin.url}/one`, made);
      const kept = /on (\d+)$/.exec(plain)[1];
      assert.equal(await client.upgrade(`${origin.url}/up`, made), 'hello /up\nping\n');
      assert.equal(
        await client.plain(`${origin.url}/two`, made),
        `proxied ${origin.url}/two on ${kept}`,
      );
      const asked = askedAfter(proxy, before);
      assert.equal(asked.length, 3);
      assert.equal(asked[0], `GET ${origin.url}/one #${kept}`);
      assert.match(asked[1], new RegExp(`^CONNECT 127\\.0\\.0\\.1:${origin.port} #(?!${kept}$)`));
      assert.equal(asked[2], `GET ${origin.url}/two #${kept}`);
    },
  );
}

test(
  "dispatcher: undici's connect, a CONNECT to the target, goes through a tunnel too",
  BOUNDED,
  async (t) => {
    answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
    const dispatcher = CLIENTS.dispatcher.make(t);
    const before = proxy.requests.length;
    assert.equal(await connectWithDispatcher(`${origin.url}/c`, dispatcher), 'hello /c\nping\n');
    assert.deepEqual(
      askedAfter(proxy, before).map((line) => line.replace(/ #\d+$/, '')),
      [`CONNECT 127.0.0.1:${origin.port}`],
    );
  },
);
