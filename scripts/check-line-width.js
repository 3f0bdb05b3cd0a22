#!/usr/bin/env node
'use strict';
// Lists the lines of the tracked JavaScript that pass 100 columns, and exits 1 when there are
// any. The formatter wraps code at that width, but it leaves strings and comments as written.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..');
const WIDTH = 100;
const PATTERNS = ['*.js', '*.mjs', '*.cjs', '*.d.ts', '*.d.mts'];

const files = execFileSync('git', ['ls-files', '-z', '--', ...PATTERNS], {
  cwd: ROOT,
  encoding: 'utf8',
})
  .split('\0')
  .filter(Boolean);

let found = 0;
for (const file of files) {
  const lines = fs.readFileSync(path.join(ROOT, file), 'utf8').split('\n');
  lines.forEach((line, index) => {
    const columns = [...line.replace(/\r$/, '')].length;
    if (columns <= WIDTH) return;
    console.error(`${file}:${index + 1}: ${columns} columns`);
    found += 1;
  });
}
if (found > 0) {
  console.error(`${found} lines pass ${WIDTH} columns`);
  process.exitCode = 1;
}
