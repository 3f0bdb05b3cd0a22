'use strict';

// What the user's settings give for a URL: every entry of the proxy answer, the bypass list
// applied, and the settings beside it.

function describeLocalhost({ value, error }) {
  if (error !== undefined) return error;
  return value ? 'go through the proxy' : 'bypass the proxy';
}

async function run(api, { options, operands: [url] }, out) {
  const results = await Promise.allSettled([
    api.resolveProxy(url),
    api.pacStatus(),
    api.localhostProxied(),
    api.osLocale(),
  ]);
  // A failed answer is kept as its message, so that the others are still shown.
  const [proxy, pacStatus, localhostProxied, locale] = results.map((result) =>
    result.status === 'fulfilled' ? { value: result.value } : { error: result.reason.message },
  );
  const answers = { proxy, pacStatus, localhostProxied, locale };
  const failed = Object.entries(answers).filter(([, answer]) => answer.error !== undefined);
  if (options.json) {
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

module.exports = { run };
