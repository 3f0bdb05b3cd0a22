'use strict';

// A child in mount, network and host-name namespaces of its own (unshare, as root), whose
// resolver knows only what the test gives it: /etc/hosts, /etc/resolv.conf and
// /etc/nsswitch.conf are files written here, bound over the system's; the name server they name
// is on the namespace's own loopback. So no lookup can reach the machine's resolver.
const { execFile, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const CHILD = path.join(__dirname, '..', 'fixtures', 'wpad-calls.js');
const DOMAIN = 'corp.test';
// Looked up in this order: the search list's domain and its parent, then the host's own domain.
const HOST_NAME = `pc.lab.${DOMAIN}`;
const WPAD_NAMES = [`wpad.eng.${DOMAIN}`, `wpad.${DOMAIN}`, `wpad.lab.${DOMAIN}`];

function wpadSkipReason() {
  if (process.getuid() !== 0) return 'needs root to make mount and network namespaces';
  const probe = spawnSync('unshare', [
    '--mount',
    '--net',
    '--uts',
    'ip',
    'link',
    'set',
    'lo',
    'up',
  ]);
  if (probe.error || probe.status !== 0) {
    return `unshare is not available: ${probe.stderr || probe.error}`;
  }
  return false;
}

// Runs the child with `hosts` (extra lines of /etc/hosts) and the environment given; resolves to
// its JSON output. env holds the settings (a KDE or GNOME session asking for detection).
function runInNamespace({ folder, hosts = [], env, urls, rounds = 1 }) {
  const files = {
    hosts: ['127.0.0.1 localhost', ...hosts, ''].join('\n'),
    'resolv.conf': `search eng.${DOMAIN}\nnameserver 127.0.0.1\noptions timeout:5 attempts:1\n`,
    'nsswitch.conf': 'hosts: files dns\n',
  };
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), text);
  const script = [
    'set -e',
    `mount --bind "${folder}/hosts" /etc/hosts`,
    `mount --bind "${folder}/resolv.conf" /etc/resolv.conf`,
    `mount --bind "${folder}/nsswitch.conf" /etc/nsswitch.conf`,
    'ip link set lo up',
    `hostname ${HOST_NAME}`,
    'exec "$@"',
  ].join('\n');
  const args = ['--mount', '--net', '--uts', '--propagation', 'private', 'sh', '-c', script];
  args.push('sh', process.execPath, CHILD, ...urls);
  return new Promise((resolve, reject) => {
    execFile(
      'unshare',
      args,
      { env: { ...env, PAC_ROUNDS: String(rounds) }, encoding: 'utf8', maxBuffer: 1 << 26 },
      (error, stdout, stderr) => {
        if (error) return reject(new Error(`${error.message}\n${stderr}`));
        resolve(JSON.parse(stdout));
      },
    );
  });
}

function kioslavercFolder(prefix, lines) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.writeFileSync(path.join(folder, 'kioslaverc'), ['[Proxy Settings]', ...lines, ''].join('\n'));
  return folder;
}

module.exports = {
  DOMAIN,
  WPAD_NAMES,
  wpadSkipReason,
  runInNamespace,
  kioslavercFolder,
};
