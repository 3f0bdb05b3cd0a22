'use strict';
// What the tests of the desktop's settings share: this process's environment without the proxy,
// desktop and settings variables (so that only a test's own count), whether GNOME's proxy schema
// can be used here, and a folder for one test.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SCHEMA = 'org.gnome.system.proxy';
const DESKTOP_VARIABLES = /proxy|^XDG_|^DESKTOP_SESSION$|^KDE_|^GSETTINGS|^GIO_/i;

// `also`: a pattern of further names to leave out.
function cleanEnvironment(also = null) {
  const env = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (!DESKTOP_VARIABLES.test(name) && !also?.test(name)) env[name] = value;
  }
  return env;
}

function gnomeSkipReason() {
  const schemas = spawnSync('gsettings', ['list-schemas'], { encoding: 'utf8' });
  if (schemas.error) return 'gsettings (libglib2.0-bin) is not installed';
  if (!schemas.stdout.split('\n').includes(SCHEMA)) return `${SCHEMA} is not installed`;
  return false;
}

function temporaryFolder(t, prefix = 'proxy-resolver-desktop-') {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

module.exports = { SCHEMA, cleanEnvironment, gnomeSkipReason, temporaryFolder };
