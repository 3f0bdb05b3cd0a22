'use strict';

// The system proxy agent and dispatcher against the plain clients they stand in for, through the
// same squid on 127.0.0.1 with keep-alive (the settings are the proxy variables, so the route is
// the library's own answer): requests per second through createDispatcher against undici's
// ProxyAgent, and through createAgent against a plain http.Agent sending the absolute form to
// squid; with DIRECT answers, the time per request of each against a plain keep-alive client;
// and the route's resolution from the cache alone. Contenders interleaved in rounds of one run,
// medians, ratios ours over the reference's.
//   node bench/agent.js [rounds] [requests per round]
const http = require('node:http');
const undici = require('undici');
const { createPromiseApi } = require('../lib/create-promise-api');
const { agentOver, dispatcherOver } = require('../lib/agent/create-agent');
const { RouteConnector } = require('../lib/agent/route-connector');
const { targetOf } = require('../lib/agent/dispatcher-form');
const { startSquid, missingSquid } = require('../test/helpers/squid-proxy');
const { median, ratio, printTable } = require('./harness');

const ROUNDS = Number(process.argv[2] ?? 15);
const PER_ROUND = Number(process.argv[3] ?? 400);
// Requests in flight at once, each on a kept connection of its own.
const IN_FLIGHT = 4;
// The library npm run bench built, or the package's own.
const api = createPromiseApi(require(process.env.PROXY_RESOLVER_ADDON ?? '../index'));

function useProxy(url) {
  for (const name of ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy']) {
    delete process.env[name];
  }
  for (const name of ['no_proxy', 'NO_PROXY', 'ALL_PROXY']) delete process.env[name];
  if (url !== null) process.env.http_proxy = url;
}

// One http.request read whole; `url` may be left out.
function viaHttp(url, options) {
  return new Promise((resolve, reject) => {
    const args = url === undefined ? [options] : [url, options];
    http
      .get(...args, (response) => {
        response.resume();
        response.on('end', resolve);
      })
      .on('error', reject);
  });
}

async function viaUndici(url, dispatcher) {
  const { body } = await undici.request(url, { dispatcher });
  await body.dump();
}

// `count` requests made by `send(n)`, IN_FLIGHT at a time; nanoseconds per request.
async function timed(send, count) {
  let next = 0;
  const worker = async () => {
    while (next < count) await send(next++);
  };
  const start = process.hrtime.bigint();
  await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
  return Number(process.hrtime.bigint() - start) / count;
}

async function interleaved(contenders) {
  const names = Object.keys(contenders);
  const samples = Object.fromEntries(names.map((name) => [name, []]));
  for (const name of names) await timed(contenders[name], PER_ROUND / 4);
  for (let round = 0; round < ROUNDS; round += 1) {
    for (let i = 0; i < names.length; i += 1) {
      const name = names[(round + i) % names.length];
      samples[name].push(await timed(contenders[name], PER_ROUND));
    }
  }
  return Object.fromEntries(names.map((name) => [name, median(samples[name])]));
}

const perSecond = (ns) => `${Math.round(1e9 / ns)}/s`;
const us = (ns) => `${(ns / 1000).toFixed(1)} µs`;

async function main() {
  if (missingSquid({ negotiate: false }).length) {
    console.log('agent: squid is not installed; nothing measured');
    return;
  }
  const origin = http.createServer((request, response) => response.end('x'.repeat(256)));
  await new Promise((resolve) => origin.listen(0, '127.0.0.1', resolve));
  const originPort = origin.address().port;
  const originUrl = `http://127.0.0.1:${originPort}`;
  const squid = await startSquid(null);
  const rows = [];
  try {
    useProxy(`http://127.0.0.1:${squid.port}`);
    const ours = dispatcherOver(api)();
    const theirs = new undici.ProxyAgent({
      uri: `http://127.0.0.1:${squid.port}`,
      proxyTunnel: false,
    });
    const agent = agentOver(api)();
    const plain = new http.Agent({ keepAlive: true });
    const proxied = await interleaved({
      createDispatcher: (n) => viaUndici(`${originUrl}/d${n % 8}`, ours),
      ProxyAgent: (n) => viaUndici(`${originUrl}/d${n % 8}`, theirs),
      // Options, not a URL to parse, as the plain agent's request is given.
      createAgent: (n) =>
        viaHttp(undefined, { host: '127.0.0.1', port: originPort, path: `/a${n % 8}`, agent }),
      'http.Agent, absolute form': (n) =>
        viaHttp(undefined, {
          host: '127.0.0.1',
          port: squid.port,
          path: `${originUrl}/a${n % 8}`,
          agent: plain,
        }),
    });
    const proxiedRow = (name, reference) => [
      `${name} through squid`,
      perSecond(proxied[name]),
      `${reference} ${perSecond(proxied[reference])}`,
      ratio(proxied[reference] / proxied[name]),
    ];
    rows.push(proxiedRow('createDispatcher', 'ProxyAgent'));
    rows.push(proxiedRow('createAgent', 'http.Agent, absolute form'));
    for (const each of [ours, theirs]) await each.close();
    agent.destroy();
    plain.destroy();

    useProxy(null);
    const directOurs = dispatcherOver(api)();
    const directTheirs = new undici.Agent();
    const directAgent = agentOver(api)();
    const directPlain = new http.Agent({ keepAlive: true });
    const direct = await interleaved({
      createDispatcher: (n) => viaUndici(`${originUrl}/d${n % 8}`, directOurs),
      'undici Agent': (n) => viaUndici(`${originUrl}/d${n % 8}`, directTheirs),
      createAgent: (n) => viaHttp(`${originUrl}/a${n % 8}`, { agent: directAgent }),
      'http.Agent': (n) => viaHttp(`${originUrl}/a${n % 8}`, { agent: directPlain }),
    });
    const directRow = (name, reference) => [
      `${name}, DIRECT`,
      us(direct[name]),
      `${reference} ${us(direct[reference])}`,
      ratio(direct[name] / direct[reference]),
    ];
    rows.push(directRow('createDispatcher', 'undici Agent'));
    rows.push(directRow('createAgent', 'http.Agent'));
    for (const each of [directOurs, directTheirs]) await each.close();
    directAgent.destroy();
    directPlain.destroy();

    // The route of a URL asked before: the cache's answer, the bad proxies moved aside.
    useProxy(`http://127.0.0.1:${squid.port}`);
    const connector = new RouteConnector(api, { timeouts: {}, badProxyRetryMs: 1000 });
    const target = { ...targetOf(originUrl), href: `${originUrl}/r` };
    await connector.route(target);
    const samples = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const start = process.hrtime.bigint();
      for (let n = 0; n < 20_000; n += 1) await connector.route(target);
      samples.push(Number(process.hrtime.bigint() - start) / 20_000);
    }
    connector.close();
    rows.push(['route from the cache', `${(median(samples) / 1000).toFixed(2)} µs`, '', '']);
  } finally {
    await squid.close();
    origin.close();
  }
  const conditions = `${ROUNDS} rounds of ${PER_ROUND} requests, ${IN_FLIGHT} in flight`;
  console.log(`agent: ${conditions}, squid ${squid.version}`);
  printTable(['what', 'ours', 'reference', 'ratio'], rows);
  console.log('(through squid: ratio of requests per second; DIRECT: of time per request)');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
