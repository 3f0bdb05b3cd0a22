'use strict';

// The Linux library's change watch against the real writers: GLib's keyfile backend changed with
// the gsettings tool, kioslaverc written as KDE and editors write it, and addresses added in a
// network namespace of the child's own. A burst of writes is heard once, what resolveProxy
// answers follows it, and the watch leaves no thread or descriptor once its last watcher closes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { spawnStarted } = require('../helpers/spawn');
const { settle } = require('../helpers/listener');
const { namespaceSkipReason } = require('../helpers/network-namespace');
const { hidingSkipReason, withoutLibgio } = require('../helpers/hidden-library');
const {
  SCHEMA,
  cleanEnvironment,
  gnomeSkipReason,
  temporaryFolder,
} = require('../helpers/desktop-environment');

const CHILD = path.join(__dirname, '..', 'fixtures', 'settings-watch-child.js');
// Longer than a burst can be held back (a second at most), so a second announcement would show.
const AFTER_BURST_MS = 1500;

const gsettings = (...args) => `gsettings set ${args.map((a) => `"${a}"`).join(' ')}`;

// GNOME's keyfile backend in a folder of its own, set to a manual proxy hp:3128.
function gnomeEnvironment(t) {
  const env = {
    ...cleanEnvironment(),
    GSETTINGS_BACKEND: 'keyfile',
    XDG_CONFIG_HOME: temporaryFolder(t, 'proxy-resolver-watch-'),
    XDG_CURRENT_DESKTOP: 'GNOME',
  };
  const script = [
    gsettings(SCHEMA, 'mode', 'manual'),
    gsettings(`${SCHEMA}.http`, 'host', 'hp'),
    gsettings(`${SCHEMA}.http`, 'port', '3128'),
  ].join(' && ');
  const run = spawnSync('sh', ['-c', script], { env, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return env;
}

const kioslaverc = (proxy) => `[Proxy Settings]\\nProxyType=1\\nhttpProxy=http://${proxy}\\n`;

// KDE with kioslaverc in `folder` (made, with a manual proxy hp:3128, unless `later`).
function kdeEnvironment(folder, { later = false } = {}) {
  if (!later) {
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(
      path.join(folder, 'kioslaverc'),
      '[Proxy Settings]\nProxyType=1\nhttpProxy=http://hp:3128\n',
    );
  }
  return { ...cleanEnvironment(), XDG_CONFIG_HOME: folder, XDG_CURRENT_DESKTOP: 'KDE' };
}

// The child of settings-watch-child.js: `ask` sends a command and resolves with its answer;
// `changes` counts the changes it has heard so far.
// `run` turns the child's arguments into the command that starts it.
async function watchChild(t, env, run = (args) => ({ command: process.execPath, args })) {
  const { command, args } = run([CHILD]);
  const child = await spawnStarted(command, args, {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const state = { changes: 0, waiting: [], ended: null };
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if ('changed' in message) state.changes = message.changed;
    const answered = state.waiting.filter(({ key }) => key in message);
    state.waiting = state.waiting.filter(({ key }) => !(key in message));
    for (const { resolve } of answered) resolve(message);
  });
  child.once('exit', (code) => {
    state.ended = new Error(`the child ended (${code}): ${stderr}`);
    for (const { reject } of state.waiting.splice(0)) reject(state.ended);
  });
  const timer = setTimeout(() => child.kill('SIGKILL'), 60000); // only against a hang
  t.after(() => {
    clearTimeout(timer);
    child.kill('SIGKILL');
  });
  // The next message that has `key`.
  const next = (key) =>
    new Promise((resolve, reject) => {
      if (state.ended) reject(state.ended);
      else state.waiting.push({ key, resolve, reject });
    });
  const ask = (line, key) => {
    const answer = next(key);
    child.stdin.write(`${line}\n`);
    return answer;
  };
  return {
    ask,
    next,
    stderr: () => stderr,
    changes: () => state.changes,
    resolve: async (url) => (await ask(`resolve ${url}`, 'resolved')).resolved,
    sh: async (script) => assert.equal((await ask(`sh ${script}`, 'ran')).ran, 0, stderr),
  };
}

test('a burst of writes is heard once, and resolveProxy answers the new settings', async (t) => {
  const inNamespace = (args) => ({ command: 'unshare', args: ['-n', process.execPath, ...args] });
  // [label, skip, environment, what runs before the watch, the burst, answer after it]
  const CASES = [
    [
      'GNOME: four gsettings writes',
      gnomeSkipReason(),
      gnomeEnvironment,
      null,
      [
        gsettings(`${SCHEMA}.http`, 'host', 'np'),
        gsettings(`${SCHEMA}.http`, 'port', '8080'),
        gsettings(SCHEMA, 'use-same-proxy', 'false'),
        gsettings(SCHEMA, 'ignore-hosts', "['x']"),
      ].join(' && '),
      ['PROXY np:8080'],
    ],
    [
      'KDE: kioslaverc replaced by a rename, twice',
      false,
      (st) => kdeEnvironment(temporaryFolder(st, 'proxy-resolver-watch-')),
      null,
      [1, 2]
        .map(
          (n) =>
            `printf '${kioslaverc(`rp:${n}`)}' > "$XDG_CONFIG_HOME/kioslaverc.new"` +
            ' && mv "$XDG_CONFIG_HOME/kioslaverc.new" "$XDG_CONFIG_HOME/kioslaverc"',
        )
        .join(' && '),
      ['PROXY rp:2'],
    ],
    [
      'KDE: kioslaverc written in place, twice',
      false,
      (st) => kdeEnvironment(temporaryFolder(st, 'proxy-resolver-watch-')),
      null,
      [1, 2]
        .map((n) => `printf '${kioslaverc(`ip:${n}`)}' > "$XDG_CONFIG_HOME/kioslaverc"`)
        .join(' && '),
      ['PROXY ip:2'],
    ],
    [
      'KDE: its folder, missing at the start, made with kioslaverc in it',
      false,
      (st) =>
        kdeEnvironment(path.join(temporaryFolder(st, 'proxy-resolver-watch-'), 'not', 'yet'), {
          later: true,
        }),
      null,
      'mkdir -p "$XDG_CONFIG_HOME"' +
        ` && printf '${kioslaverc('lp:3')}' > "$XDG_CONFIG_HOME/kioslaverc"`,
      ['PROXY lp:3'],
    ],
    [
      'addresses: five added to loopback in a network namespace',
      namespaceSkipReason(),
      () => cleanEnvironment(),
      'ip link set lo up',
      [1, 2, 3, 4, 5].map((n) => `ip addr add 10.203.0.${n}/32 dev lo`).join(' && '),
      null,
    ],
  ];
  for (const [label, skip, environment, before, burst, answer] of CASES) {
    await t.test(label, { skip }, async (st) => {
      const child = await watchChild(st, environment(st), answer ? undefined : inNamespace);
      if (before) await child.sh(before);
      const { watching } = await child.ask('watch', 'watching');
      assert.equal(watching.includes('proxy-gsettings'), label.startsWith('GNOME'));
      const previous = await child.resolve('http://a/');
      await child.sh(burst);
      await child.next('changed');
      await settle(AFTER_BURST_MS);
      assert.equal(child.changes(), 1);
      if (answer) {
        assert.notDeepEqual(previous, answer);
        assert.deepEqual(await child.resolve('http://a/'), answer);
      }
    });
  }
});

test('the last watcher to close leaves no thread or descriptor of the watch', async (t) => {
  // [label, skip, environment]
  const CASES = [
    ['GNOME', gnomeSkipReason(), gnomeEnvironment],
    ['KDE', false, (st) => kdeEnvironment(temporaryFolder(st, 'proxy-resolver-watch-'))],
  ];
  for (const [label, skip, environment] of CASES) {
    await t.test(label, { skip }, async (st) => {
      const child = await watchChild(st, environment(st));
      // Reading the settings first starts what the desktop's own libraries keep for the process.
      await child.resolve('http://a/');
      const before = await child.ask('counts', 'fds');
      for (let run = 0; run < 3; run += 1) {
        await child.ask('watch', 'watching');
        await child.ask('close', 'closed');
      }
      assert.deepEqual(await child.ask('counts', 'fds'), before);
    });
  }
});

test('where GNOME cannot be watched the watch runs without it, and says nothing', async (t) => {
  const hide = (st, env) => (args) =>
    withoutLibgio(env.XDG_CONFIG_HOME, [process.execPath, ...args]);
  // [label, skip, how the child runs, with which settings folders]
  const CASES = [
    ['no libgio', hidingSkipReason() || gnomeSkipReason(), hide, {}],
    ['no schema', gnomeSkipReason(), () => undefined, { XDG_DATA_DIRS: null, XDG_DATA_HOME: null }],
  ];
  for (const [label, skip, run, emptied] of CASES) {
    await t.test(label, { skip }, async (st) => {
      const env = gnomeEnvironment(st);
      for (const name of Object.keys(emptied))
        env[name] = temporaryFolder(st, 'proxy-resolver-watch-');
      const child = await watchChild(st, env, run(st, env));
      assert.deepEqual(await child.ask('watch', 'watching'), { watching: ['proxy-changes'] });
      assert.deepEqual(await child.resolve('http://a/'), ['DIRECT']);
      assert.deepEqual(await child.ask('close', 'closed'), { closed: true });
      assert.equal(child.stderr(), '');
    });
  }
});
