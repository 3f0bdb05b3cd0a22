'use strict';

const { USAGE } = require('./usage');

function run(api, parsed, out) {
  out.print(`${USAGE}\n`);
  return 0;
}

module.exports = { run };
