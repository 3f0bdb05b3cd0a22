'use strict';

// The URL views: what the user's settings give for a URL (every entry of the proxy answer, the
// bypass list applied), or what a rule list picks for it.

function fromRules(api, rules, url, out) {
  const { server, duplicates } = api.serverForUrl(rules, url);
  for (const duplicate of duplicates) out.error(`Duplicate entry in rule list ${duplicate}. \n`);
  out.print(`${server ?? 'DIRECT'}\n`);
  return 0;
}

// A failed answer is kept as its message, so that the others are still shown.
const settled = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ error: error.message }),
  );

function describeLocalhost({ value, error }) {
  if (error !== undefined) return error;
  return value ? 'go through the proxy' : 'bypass the proxy';
}

async function fromSettings(api, url, json, out) {
  const [proxy, pacStatus, localhostProxied, locale] = await Promise.all([
    settled(api.resolveProxy(url)),
    settled(api.pacStatus()),
    settled(api.localhostProxied()),
    settled(api.osLocale()),
  ]);
  const answers = { proxy, pacStatus, localhostProxied, locale };
  const failed = Object.entries(answers).filter(([, answer]) => answer.error !== undefined);
  if (json) {
    const report = { url };
    for (const [name, answer] of Object.entries(answers))
      report[name] = answer.error === undefined ? answer.value : null;
    if (failed.length > 0)
      report.errors = Object.fromEntries(failed.map(([name, answer]) => [name, answer.error]));
    out.print(`${JSON.stringify(report)}\n`);
  } else {
    const text = (answer) => answer.error ?? answer.value;
    out.print(`proxy:           ${proxy.error ?? proxy.value.join('; ')}\n`);
    out.print(`PAC status:      ${text(pacStatus)}\n`);
    out.print(`local addresses: ${describeLocalhost(localhostProxied)}\n`);
    out.print(`locale:          ${text(locale)}\n`);
  }
  return failed.length > 0 ? 1 : 0;
}

module.exports = { fromRules, fromSettings };
