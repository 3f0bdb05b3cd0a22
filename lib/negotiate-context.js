'use strict';

// A Negotiate conversation over the native context: Base64 in and out, failures as Errors of
// negotiateToken's shape.
const { checkString, checkOptionalString, checkObject, invalidArgType } = require('./arguments');
const { failureError } = require('./failures');

// Standard Base64 with its padding, as a Negotiate header carries it.
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function challengeBytes(challenge) {
  if (challenge === null || challenge === undefined) return null;
  if (typeof challenge !== 'string') throw invalidArgType('challenge', 'of type string or null', challenge);
  if (challenge === '' || !BASE64.test(challenge)) {
    throw new Error('The challenge is not Base64: pass the token of the server\'s Negotiate header');
  }
  return Buffer.from(challenge, 'base64');
}

class NegotiateContext {
  #native;

  constructor(native) {
    this.#native = native;
  }

  // One leg: null first, then each challenge of the server. Steps do not queue: a second one
  // while one runs rejects.
  async step(challenge) {
    const { error, token, done } = await this.#native.step(challengeBytes(challenge));
    if (error !== '') throw failureError(error);
    return { token, done };
  }

  // Releases the credentials and the security context; a step running now still settles.
  close() {
    this.#native.close();
  }
}

function negotiateContextFactory(additions) {
  return function createNegotiateContext(options) {
    checkObject('options', options);
    return new NegotiateContext(additions().negotiateContext({
      spn: checkString('options.spn', options.spn),
      username: checkOptionalString('options.username', options.username),
      password: checkOptionalString('options.password', options.password),
      domain: checkOptionalString('options.domain', options.domain),
    }));
  };
}

module.exports = { negotiateContextFactory, NegotiateContext };
