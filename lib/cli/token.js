'use strict';

const { describeStatus } = require('../status-names');

// Whether the security package makes a first Negotiate token for an SPN with the signed-in
// user's credentials. The token is a credential: only its length is shown.
async function run(api, { options: { json }, operands: [spn] }, out) {
  let outcome;
  try {
    const { token, more } = await api.negotiateToken({ spn });
    outcome = { spn, made: true, bytes: Buffer.from(token, 'base64').length, more };
  } catch (error) {
    const known = describeStatus(error.status);
    outcome = {
      spn,
      made: false,
      error: error.message,
      status: error.status ?? null,
      statusName: known?.name ?? null,
      hint: known?.hint ?? null,
    };
  }
  if (json) {
    out.print(`${JSON.stringify(outcome)}\n`);
  } else if (outcome.made) {
    const next = outcome.more ? 'the package expects another leg' : 'complete';
    out.print(`token: made (${outcome.bytes} bytes); ${next}\n`);
  } else {
    // The message already ends in the status; its name says more.
    const name = outcome.statusName === null ? '' : ` (${outcome.statusName})`;
    out.print(`token: not made: ${outcome.error}${name}\n`);
    if (outcome.hint !== null) out.print(`hint: ${outcome.hint}\n`);
  }
  return outcome.made ? 0 : 1;
}

module.exports = { run };
