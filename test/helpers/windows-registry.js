'use strict';
// Helpers for tests that run in Windows, or in node.exe under Wine. Registry
// edits go through reg.exe, so the library sees them as the user's own.

const { spawnSync } = require('./spawn');

const underWine = process.env.PROXY_RESOLVER_UNDER_WINE === '1';
// For describe()/test() options: these files are also picked up on Linux.
const windowsOnly = process.platform === 'win32' ? false : 'Windows only (npm run test:windows)';

const INTERNET_SETTINGS = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings';
const CONNECTIONS = `${INTERNET_SETTINGS}\\Connections`;
const ProxyFlags = Object.freeze({ DIRECT: 1, PROXY: 2, AUTO_PROXY_URL: 4, AUTO_DETECT: 8 });

function reg(args) {
  // reg.exe prints in the OEM code page and in the user's language: only its
  // exit code and the value lines of `reg query` are relied on.
  const r = spawnSync('reg', args, { encoding: 'latin1', windowsHide: true });
  if (r.error) throw r.error;
  return r;
}

function mustReg(args) {
  const r = reg(args);
  if (r.status !== 0)
    throw new Error(`reg ${args.join(' ')} exited with ${r.status}: ${r.stdout}${r.stderr}`);
}

// '' names the key's default value.
const valueArg = (name) => (name === '' ? ['/ve'] : ['/v', name]);

// data: a string, a number for REG_DWORD, a Buffer for REG_BINARY.
function setRegValue(key, name, type, data) {
  const text = Buffer.isBuffer(data) ? data.toString('hex') : String(data);
  mustReg(['add', key, ...valueArg(name), '/t', type, '/d', text, '/f']);
}

// { type, data } with data shaped as setRegValue takes it, or undefined.
function queryRegValue(key, name) {
  const r = reg(['query', key, ...valueArg(name)]);
  if (r.status !== 0) return undefined;
  for (const line of r.stdout.split(/\r?\n/)) {
    const m = /^ {4}.*? {4}(REG_[A-Z_]+)(?: {4}(.*))?$/.exec(line);
    if (!m) continue;
    const [, type, text = ''] = m;
    if (type === 'REG_BINARY') return { type, data: Buffer.from(text, 'hex') };
    if (type === 'REG_DWORD') return { type, data: Number(text) };
    return { type, data: text };
  }
  return undefined;
}

function deleteRegValue(key, name) {
  if (queryRegValue(key, name)) mustReg(['delete', key, ...valueArg(name), '/f']);
}

function deleteRegKey(key) {
  if (reg(['query', key]).status === 0) mustReg(['delete', key, '/f']);
}

// Returns a function that puts the value back as it was; on a real Windows
// machine the tests must not leave the developer's proxy settings changed.
function preserveRegValue(key, name) {
  const saved = queryRegValue(key, name);
  return () => (saved ? setRegValue(key, name, saved.type, saved.data) : deleteRegValue(key, name));
}

// WinINet's binary connection settings: DWORD 0x46, DWORD change counter,
// DWORD flags (ProxyFlags), then proxy list, bypass list and PAC URL, each a
// DWORD length and ANSI bytes. Strings are taken as Latin-1; pass a Buffer
// for other bytes.
function connectionSettingsBlob({ flags, proxy = '', bypass = '', pacUrl = '', counter = 1 }) {
  const dword = (n) => {
    const b = Buffer.alloc(4);
    b.writeUInt32LE(n);
    return b;
  };
  const field = (s) => {
    const bytes = Buffer.isBuffer(s) ? s : Buffer.from(s, 'latin1');
    return [dword(bytes.length), bytes];
  };
  return Buffer.concat([
    dword(0x46),
    dword(counter),
    dword(flags),
    ...field(proxy),
    ...field(bypass),
    ...field(pacUrl),
  ]);
}

function writeConnectionSettings(settings, name = 'DefaultConnectionSettings') {
  setRegValue(CONNECTIONS, name, 'REG_BINARY', connectionSettingsBlob(settings));
}

// A root (PEM) in the user's root store, as the registry holds one: its SHA-1 names the key,
// whose Blob is the encoded-certificate property (id 32, version 1), its length and the DER.
// Returns a function that takes it out again.
function addUserRoot(pem) {
  const { X509Certificate, createHash } = require('node:crypto');
  const { raw } = new X509Certificate(pem);
  const thumbprint = createHash('sha1').update(raw).digest('hex').toUpperCase();
  const key = `HKCU\\Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\${thumbprint}`;
  const header = Buffer.alloc(12);
  header.writeUInt32LE(32, 0);
  header.writeUInt32LE(1, 4);
  header.writeUInt32LE(raw.length, 8);
  setRegValue(key, 'Blob', 'REG_BINARY', Buffer.concat([header, raw]));
  return () => deleteRegKey(key);
}

module.exports = {
  underWine,
  windowsOnly,
  INTERNET_SETTINGS,
  CONNECTIONS,
  ProxyFlags,
  setRegValue,
  queryRegValue,
  deleteRegValue,
  deleteRegKey,
  preserveRegValue,
  connectionSettingsBlob,
  writeConnectionSettings,
  addUserRoot,
};
