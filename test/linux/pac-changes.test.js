'use strict';

// The PAC script cache against a change of the desktop's settings, in a process that holds an
// agent (and so the change watch): a script fetched once serves every call while it is fresh,
// even after the server's copy has changed; once a settings change is heard (a GNOME key set with
// the gsettings tool, kioslaverc renamed over), the next call fetches the script again and
// answers the new one's entries. The server's hits count the fetches.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const { startPacRoutes, script } = require('../helpers/pac-routes-server');
const desktop = require('../helpers/desktop-agent');

const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const URLS = ['http://a.example/', 'https://b.example/x'];
const CALLS = 10;

const findProxy = (answer) => `function FindProxyForURL(url, host) { return "${answer}"; }`;
const OLD = 'PROXY old.example:3128; DIRECT';
const NEW = 'SOCKS5 new.example:1080; PROXY new.example:8080';
const entries = (answer) => answer.split('; ');

// [label, skip, settings naming `url`, a change of other settings than the URL, the threads of
// the change watch]
const CASES = [
  [
    'GNOME: ignore-hosts set with gsettings',
    desktop.gnomeSkipReason(),
    (t, url) => desktop.gnomeSettings(t, desktop.gnomeAuto(url)),
    (env) => desktop.setGnome(env, [['', 'ignore-hosts', "['changed.example']"]]),
    'proxy-changes,proxy-gsettings',
  ],
  [
    'KDE: kioslaverc renamed over with NoProxyFor added',
    false,
    (t, url) => desktop.kdeSettings(t, desktop.kdeAuto(url)),
    (env, url) =>
      desktop.replaceKioslaverc(env, [...desktop.kdeAuto(url), 'NoProxyFor=changed.example']),
    'proxy-changes',
  ],
];

test('one fetch while the script is fresh, another once a settings change is heard', {
  skip: noCurl,
}, async (t) => {
  let text = findProxy(OLD);
  const server = await startPacRoutes({ '/proxy.pac': (...args) => script(text)(...args) });
  t.after(() => server.close());
  const url = `${server.base}/proxy.pac`;
  // The server, proved with curl (which has no PAC of its own to run it).
  const served = await new Promise((resolve, reject) =>
    execFile('curl', ['--silent', '--max-time', '10', url], (error, out) =>
      error ? reject(error) : resolve(out),
    ),
  );
  assert.equal(served, text);
  for (const [label, skip, settings, change, threads] of CASES) {
    await t.test(label, { skip }, async (st) => {
      text = findProxy(OLD);
      const hits = server.hits('/proxy.pac');
      const env = settings(st, url);
      const child = await desktop.startAgentChild(st, env);
      await child.ask(`watch ${threads}`);
      const resolveAll = async () => {
        const answers = [];
        for (let n = 0; n < CALLS; n += 1) {
          for (const target of URLS) answers.push((await child.ask(`resolve ${target}`)).resolved);
        }
        return answers;
      };
      const answering = (answer) => Array(CALLS * URLS.length).fill(entries(answer));
      assert.deepEqual(await resolveAll(), answering(OLD));
      assert.equal(server.hits('/proxy.pac'), hits + 1);
      // Changed on the server alone: the script fetched stays in use.
      text = findProxy(NEW);
      assert.deepEqual(await resolveAll(), answering(OLD));
      assert.equal(server.hits('/proxy.pac'), hits + 1);
      change(env, url);
      await child.changed(1);
      assert.deepEqual(await resolveAll(), answering(NEW));
      assert.equal(server.hits('/proxy.pac'), hits + 2);
    });
  }
});
