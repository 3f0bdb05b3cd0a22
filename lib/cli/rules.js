'use strict';

// What a rule list picks for a URL.
function run(api, { options, operands: [url] }, out) {
  const { server, duplicates } = api.serverForUrl(options.rules, url);
  for (const duplicate of duplicates) out.error(`Duplicate entry in rule list ${duplicate}. \n`);
  out.print(`${server ?? 'DIRECT'}\n`);
  return 0;
}

module.exports = { run };
