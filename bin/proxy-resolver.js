#!/usr/bin/env node
'use strict';

// Shows what the signed-in user's proxy settings do for a URL, or what a rule list picks.
const USAGE = `Usage: proxy-resolver [--json] <url>
       proxy-resolver --rules <rule list> <url>

  <url>           prints the proxy the user's settings give for the URL (DIRECT when the
                  connection goes direct), the PAC status, whether local addresses go through
                  the proxy, and the user's locale
  --json          prints the same as one JSON object
  --rules <list>  a proxy rule list such as "http=p1:80;https=p2:443;p0:3128": prints the server
                  it picks for the URL, or DIRECT; duplicate entries are reported on stderr`;

function parseArguments(argv) {
  const options = { rules: null, url: null, json: false, help: false };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '-h' || arg === '--help') options.help = true;
    else if (arg === '--json') options.json = true;
    else if (arg === '--rules') options.rules = argv[++i] ?? null;
    else if (arg.startsWith('--rules=')) options.rules = arg.slice('--rules='.length);
    else if (arg.startsWith('-') && arg !== '-') throw new Error(`unknown option: ${arg}`);
    else if (options.url === null) options.url = arg;
    else throw new Error(`unexpected argument: ${arg}`);
  }
  return options;
}

function fromRules(addon, rules, url) {
  const { value, error } = addon.GetServerURLFromRules(rules, url);
  if (error) process.stderr.write(error.replace(/^\n/, ''));
  console.log(value === url ? 'DIRECT' : value);
}

const ask = (request, ...args) => new Promise((resolve) => request(...args, resolve));

// LocalhostProxied answers "false" when local addresses bypass the proxy; any other text but
// "true" is a registry error.
function describeLocalhost(answer) {
  if (answer === 'false') return 'bypass the proxy';
  if (answer === 'true') return 'go through the proxy';
  return answer;
}

async function fromSettings(addon, url, json) {
  const [proxy, pacStatus, localhostProxied, locale] = await Promise.all([
    ask(addon.ProxiesForURL, { input: url }),
    ask(addon.PacProxyStatus),
    ask(addon.LocalhostProxied),
    ask(addon.GetOSLocale),
  ]);
  // The URL itself, or no server at all, means the connection goes direct.
  const server = proxy === null || proxy === url ? 'DIRECT' : proxy;
  if (json) {
    console.log(JSON.stringify({ url, proxy: server, pacStatus, localhostProxied, locale }));
    return;
  }
  console.log(`proxy:           ${server}`);
  console.log(`PAC status:      ${pacStatus}`);
  console.log(`local addresses: ${describeLocalhost(localhostProxied)}`);
  console.log(`locale:          ${locale}`);
}

async function main(argv) {
  let options;
  try {
    options = parseArguments(argv);
  } catch (error) {
    console.error(`proxy-resolver: ${error.message}\n\n${USAGE}`);
    return 2;
  }
  if (options.help) {
    console.log(USAGE);
    return 0;
  }
  if (options.url === null || (options.rules !== null && options.json)) {
    console.error(USAGE);
    return 2;
  }
  const addon = require('..');
  if (options.rules !== null) fromRules(addon, options.rules, options.url);
  else await fromSettings(addon, options.url, options.json);
  return 0;
}

main(process.argv.slice(2)).then((code) => {
  process.exitCode = code;
});
