'use strict';

// The four background requests, as every library answers them. Proxy variables would make the
// Linux library answer with a proxy; clearing them also shows that requests read the
// environment as it is when they are made.
for (const name of Object.keys(process.env)) {
  if (/^(https?|ftp|all|no)_proxy$/i.test(name)) delete process.env[name];
}

const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('./helpers/addon');

// Resolves with the callback's `this` and arguments once the loop has had a turn to show a
// second call; counts every call.
function request(name, ...args) {
  return new Promise((resolve) => {
    const delivery = { calls: 0 };
    addon[name](...args, function callback(...received) {
      delivery.calls += 1;
      delivery.self = this;
      delivery.args = received;
      setImmediate(() => resolve(delivery));
    });
  });
}

async function deliveredValue(name, ...args) {
  const { calls, self, args: received } = await request(name, ...args);
  assert.equal(calls, 1);
  assert.equal(self, undefined);
  assert.equal(received.length, 1);
  return received[0];
}

test('each request calls back once with one string, this undefined', async () => {
  assert.match(await deliveredValue('GetOSLocale'), /^[a-z]{2}_[A-Z]{2}$/);
  assert.match(await deliveredValue('LocalhostProxied'), /^(true|false|Error in Reg\S+ -?\d+)$/);
  assert.match(
    await deliveredValue('PacProxyStatus'),
    /^(noPacFile|proxied|pacFileNoProxy|error)$/,
  );
});

test('the entries return undefined at once', () => {
  assert.equal(
    addon.GetOSLocale(() => {}),
    undefined,
  );
  assert.equal(
    addon.ProxiesForURL({ input: 'http://h/' }, () => {}),
    undefined,
  );
});

// With no proxy configured a URL goes direct, so the answer is the input as the descriptor
// gave it: this shows how each kind of property is read.
test('the descriptor input: strings, getters, prototypes; nothing else', async (t) => {
  const inherited = Object.create({ input: 'http://inherited.example/' });
  const CASES = [
    ['own string', { input: 'http://h.example/a?b#c' }, 'http://h.example/a?b#c'],
    ['non-ASCII, in full', { input: 'http://bücher.example/ü€😀' }, 'http://bücher.example/ü€😀'],
    [
      'getter',
      {
        get input() {
          return 'http://getter.example/';
        },
      },
      'http://getter.example/',
    ],
    ['inherited', inherited, 'http://inherited.example/'],
    [
      'array with the property',
      Object.assign([], { input: 'http://array.example/' }),
      'http://array.example/',
    ],
    ['text cut at its first NUL', { input: 'http://a.example/\u0000b' }, 'http://a.example/'],
    ['empty object', {}, null],
    ['empty array', [], null],
    ['number', { input: 42 }, null],
    ['null', { input: null }, null],
    ['String object', { input: new String('http://wrapped.example/') }, null],
    ['an array of five as input', { input: ['a', 'b', 'c', 'd', 'http://element.example/'] }, null],
    [
      'the other fields strings too',
      { spn: 'HTTP/p', username: 'u', input: 'http://all.example/' },
      'http://all.example/',
    ],
    [
      'the other fields not strings',
      { spn: 42, username: {}, password: null, domain: [], input: 'http://mixed.example/' },
      'http://mixed.example/',
    ],
  ];
  for (const [label, descriptor, expected] of CASES) {
    await t.test(label, async () => {
      assert.equal(await deliveredValue('ProxiesForURL', descriptor), expected);
    });
  }
});

// Both descriptor entries read the same record: each property by an ordinary read, in this order,
// and a getter that throws ends the reads there.
test('the descriptor is read in field order, and a throw ends the reads', async (t) => {
  const FIELDS = ['spn', 'username', 'password', 'domain', 'input'];
  const watched = (thrower, seen) =>
    new Proxy(
      { input: 'http://watched.example/' },
      {
        get(target, key, receiver) {
          seen.push(key);
          if (key === thrower) throw new RangeError(`no ${key}`);
          return Reflect.get(target, key, receiver);
        },
      },
    );
  for (const thrower of [undefined, ...FIELDS]) {
    await t.test(`throwing at ${thrower ?? 'nothing'}`, async () => {
      const seen = [];
      const descriptor = watched(thrower, seen);
      if (thrower === undefined) {
        assert.equal(await deliveredValue('ProxiesForURL', descriptor), 'http://watched.example/');
      } else {
        assert.throws(() => addon.ProxiesForURL(descriptor, () => {}), {
          name: 'RangeError',
          message: `no ${thrower}`,
        });
      }
      assert.deepEqual(
        seen,
        thrower === undefined ? FIELDS : FIELDS.slice(0, FIELDS.indexOf(thrower) + 1),
      );
    });
  }
});

// What an observer of asynchronous resources sees during one call of either descriptor entry:
// the request's work is made only after the descriptor has been read, and a getter that throws
// leaves no work behind.
test("descriptor entries read the descriptor before making the request's work", async (t) => {
  const { createHook } = require('node:async_hooks');
  const ENTRIES = [
    ['ProxiesForURL', 'input', 'generic'],
    ['GenerateNegotiateToken', 'spn', 'GenerateNegotiateToken'],
  ];
  for (const [entry, property, workType] of ENTRIES) {
    for (const throws of [false, true]) {
      await t.test(`${entry}, a getter that ${throws ? 'throws' : 'answers'}`, async () => {
        const seen = [];
        const descriptor = Object.defineProperty({}, property, {
          get() {
            seen.push('getter');
            if (throws) throw new RangeError(`no ${property}`);
            return property === 'input' ? 'http://hooked.example/' : 'HTTP/proxy.example.com';
          },
        });
        const hook = createHook({
          init(id, type) {
            seen.push(`init ${type}`);
          },
        });
        let answer;
        const answered = new Promise((resolve) => {
          answer = resolve;
        });
        hook.enable();
        try {
          addon[entry](descriptor, answer);
        } catch (error) {
          answer(error);
        } finally {
          hook.disable();
        }
        const value = await answered;
        assert.deepEqual(seen, throws ? ['getter'] : ['getter', `init ${workType}`]);
        if (throws) assert.equal(value.message, `no ${property}`);
        else if (entry === 'ProxiesForURL') assert.equal(value, 'http://hooked.example/');
      });
    }
  }
});

test('two requests in a row each call back exactly once', async () => {
  const answers = await Promise.all([
    deliveredValue('ProxiesForURL', { input: 'http://first.example/' }),
    deliveredValue('ProxiesForURL', { input: 'http://second.example/' }),
  ]);
  assert.deepEqual(answers.sort(), ['http://first.example/', 'http://second.example/']);
  await new Promise((resolve) => setTimeout(resolve, 50));
});

test('a throwing getter makes the call throw and queues nothing', async (t) => {
  const boom = new Error('getter failed');
  for (const property of ['spn', 'input']) {
    await t.test(property, async () => {
      let called = false;
      const descriptor = Object.defineProperty({}, property, {
        get() {
          throw boom;
        },
      });
      assert.throws(
        () =>
          addon.ProxiesForURL(descriptor, () => {
            called = true;
          }),
        boom,
      );
      // A request made afterwards completes; had the first been queued, it would have too.
      await deliveredValue('ProxiesForURL', { input: 'http://after.example/' });
      await new Promise((resolve) => setTimeout(resolve, 50));
      assert.equal(called, false);
    });
  }
});

test('requests from a worker thread answer there; ending the thread early is safe', async () => {
  const { Worker } = require('node:worker_threads');
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData.addon);
    let answered = 0;
    for (let i = 0; i < workerData.count; i += 1) {
      addon.ProxiesForURL({ input: 'http://worker.example/' + i }, (value) => {
        answered += 1;
        if (answered === workerData.count) parentPort.postMessage(answered);
      });
    }`;
  const run = (count) =>
    new Worker(source, {
      eval: true,
      workerData: { addon: require.resolve('./helpers/addon'), count },
    });

  const answered = await new Promise((resolve, reject) => {
    const worker = run(100);
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.equal(answered, 100);

  // Ended with requests outstanding: their callbacks are dropped with the thread.
  const ended = run(100);
  await new Promise((resolve) => ended.once('online', resolve));
  await ended.terminate();
  assert.equal(
    await deliveredValue('ProxiesForURL', { input: 'http://after.example/' }),
    'http://after.example/',
  );
});

test('terminating worker threads with requests in flight never ends the process', () => {
  const { spawnSync } = require('./helpers/spawn');
  const path = require('node:path');
  const fixture = path.join(__dirname, 'fixtures', 'terminate-requests-worker.js');
  // A generous bound, only against a hang.
  const run = spawnSync(process.execPath, [fixture, '100'], { encoding: 'utf8', timeout: 60000 });
  assert.equal(run.signal, null, run.stderr);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), { rounds: 100 });
});
