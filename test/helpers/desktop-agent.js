'use strict';

// A desktop's proxy settings for a child that holds an agent (fixtures/agent-desktop-child.js),
// and their changes as the desktop's own writers make them:
//   const env = gnomeSettings(t, [['', 'mode', 'manual'], ['http', 'port', '3128']]);
//   setGnome(env, rows)            // the gsettings tool, through GLib's keyfile backend
//   const env = kdeSettings(t, ['ProxyType=1', 'httpProxy=http://localhost:3128']);
//   replaceKioslaverc(env, lines)  // written aside and renamed over, as KDE and editors write
//   const child = await startAgentChild(t, env);
//   await child.ask('get http://127.0.0.1:8080/x')   // the command's answer
//   await child.changed(n)         // once the child's watcher has heard n changes
//   await child.exited             // { code, signal, stderr } once it has ended
// Each settings folder, and the child, go at the end of the test `t`.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { spawnStarted } = require('./spawn');
const {
  SCHEMA,
  cleanEnvironment,
  gnomeSkipReason,
  temporaryFolder,
} = require('./desktop-environment');

const CHILD = path.join(__dirname, '..', 'fixtures', 'agent-desktop-child.js');

// [child of the schema ('' for itself), key, value] rows, written by the gsettings tool.
function setGnome(env, rows) {
  for (const [child, key, value] of rows) {
    const schema = child ? `${SCHEMA}.${child}` : SCHEMA;
    const set = spawnSync('gsettings', ['set', schema, key, value], { env, encoding: 'utf8' });
    assert.equal(set.status, 0, set.stderr);
  }
}

function gnomeSettings(t, rows) {
  const env = {
    ...cleanEnvironment(/^SSL_CERT|^NODE_/),
    GSETTINGS_BACKEND: 'keyfile',
    XDG_CONFIG_HOME: temporaryFolder(t),
  };
  setGnome(env, rows);
  return { ...env, XDG_CURRENT_DESKTOP: 'GNOME' };
}

// A manual proxy for http: and https: targets, loopback ones included (GNOME's default
// ignore-hosts lists them).
const gnomeManual = (port) => [
  ['', 'mode', 'manual'],
  ['', 'ignore-hosts', '[]'],
  ['http', 'host', 'localhost'],
  ['http', 'port', String(port)],
  ['https', 'host', 'localhost'],
  ['https', 'port', String(port)],
];

// The URL first: auto mode without one is automatic detection, which a reader between the two
// writes would start.
const gnomeAuto = (url) => [
  ['', 'autoconfig-url', url],
  ['', 'mode', 'auto'],
];

function replaceKioslaverc(env, lines) {
  const file = path.join(env.XDG_CONFIG_HOME, 'kioslaverc');
  fs.writeFileSync(`${file}.new`, ['[Proxy Settings]', ...lines, ''].join('\n'));
  fs.renameSync(`${file}.new`, file);
}

function kdeSettings(t, lines) {
  const env = { ...cleanEnvironment(/^SSL_CERT|^NODE_/), XDG_CONFIG_HOME: temporaryFolder(t) };
  replaceKioslaverc(env, lines);
  return { ...env, XDG_CURRENT_DESKTOP: 'KDE' };
}

const kdeManual = (port) => [
  'ProxyType=1',
  `httpProxy=http://localhost:${port}`,
  `httpsProxy=http://localhost:${port}`,
];

const kdeAuto = (url) => ['ProxyType=2', `Proxy Config Script=${url}`];

async function startAgentChild(t, env) {
  const child = await spawnStarted(process.execPath, [CHILD], {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const state = { changes: 0, waiting: new Map(), watching: [], ended: null, lastId: 0 };
  const exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => {
      state.ended = new Error(`the child ended (${code ?? signal}): ${stderr}`);
      for (const { reject } of state.waiting.values()) reject(state.ended);
      for (const { reject } of state.watching) reject(state.ended);
      resolve({ code, signal, stderr });
    });
  });
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const { id, ...message } = JSON.parse(line);
    if ('changed' in message) {
      state.changes = message.changed;
      for (const wait of state.watching.filter(({ count }) => count <= state.changes)) {
        wait.resolve();
      }
      state.watching = state.watching.filter(({ count }) => count > state.changes);
      return;
    }
    state.waiting.get(id)?.resolve(message);
    state.waiting.delete(id);
  });
  const timer = setTimeout(() => child.kill('SIGKILL'), 120_000); // only against a hang
  t.after(() => {
    clearTimeout(timer);
    child.kill('SIGKILL');
  });
  const ask = (command) =>
    new Promise((resolve, reject) => {
      if (state.ended) return reject(state.ended);
      state.lastId += 1;
      state.waiting.set(state.lastId, { resolve, reject });
      child.stdin.write(`${state.lastId} ${command}\n`);
    });
  const changed = (count) =>
    new Promise((resolve, reject) => {
      if (state.changes >= count) resolve();
      else if (state.ended) reject(state.ended);
      else state.watching.push({ count, resolve, reject });
    });
  return { ask, changed, exited };
}

module.exports = {
  gnomeSkipReason,
  gnomeSettings,
  setGnome,
  gnomeManual,
  gnomeAuto,
  kdeSettings,
  replaceKioslaverc,
  kdeManual,
  kdeAuto,
  startAgentChild,
};
