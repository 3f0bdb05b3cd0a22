'use strict';

function run(api, parsed, out) {
  out.print(`${require('../../package.json').version}\n`);
  return 0;
}

module.exports = { run };
