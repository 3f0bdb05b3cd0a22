#!/usr/bin/env node
'use strict';

// Prints the proxy server that a rule list picks for a URL, or that the connection goes direct.
const USAGE = `Usage: proxy-resolver --rules <rule list> <url>

  --rules <list>  a proxy rule list such as "http=p1:80;https=p2:443;p0:3128"

Prints the server the rule list picks for the URL, or DIRECT when none applies.
Duplicate entries are reported on standard error.`;

function parseArguments(argv) {
  const options = { rules: null, url: null, help: false };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '-h' || arg === '--help') options.help = true;
    else if (arg === '--rules') options.rules = argv[++i] ?? null;
    else if (arg.startsWith('--rules=')) options.rules = arg.slice('--rules='.length);
    else if (options.url === null) options.url = arg;
    else throw new Error(`unexpected argument: ${arg}`);
  }
  return options;
}

function main(argv) {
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
  if (options.rules === null || options.url === null) {
    console.error(USAGE);
    return 2;
  }
  const { GetServerURLFromRules } = require('..');
  const { value, error } = GetServerURLFromRules(options.rules, options.url);
  if (error) process.stderr.write(error.replace(/^\n/, ''));
  console.log(value === options.url ? 'DIRECT' : value);
  return 0;
}

process.exitCode = main(process.argv.slice(2));
