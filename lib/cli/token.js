'use strict';

// Whether the security package makes a first Negotiate token for an SPN with the signed-in
// user's credentials. The token is a credential: only its length is shown.
async function tryToken(api, spn, json, out) {
  let outcome;
  try {
    const { token, more } = await api.negotiateToken({ spn });
    outcome = { spn, made: true, bytes: Buffer.from(token, 'base64').length, more };
  } catch (error) {
    outcome = { spn, made: false, error: error.message, status: error.status ?? null };
  }
  if (json) {
    out.print(`${JSON.stringify(outcome)}\n`);
  } else if (outcome.made) {
    out.print(`token: made (${outcome.bytes} bytes); ${outcome.more ? 'the package expects another leg' : 'complete'}\n`);
  } else {
    const status = outcome.status === null ? '' : ` (status ${outcome.status})`;
    out.print(`token: not made: ${outcome.error}${status}\n`);
  }
  return outcome.made ? 0 : 1;
}

module.exports = { tryToken };
