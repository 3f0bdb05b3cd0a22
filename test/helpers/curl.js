'use strict';
// curl, the reference client the peers are first proved with: its body and its error text, with
// no proxy variable of this process unless `env` gives it.
const { execFile } = require('node:child_process');

function curl(args, env = {}) {
  return new Promise((resolve) => {
    execFile(
      'curl',
      ['--silent', '--show-error', '--max-time', '10', ...args],
      { env: { ...env, PATH: process.env.PATH } },
      (_, out, err) => resolve({ out, err }),
    );
  });
}

module.exports = { curl };
