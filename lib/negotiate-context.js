'use strict';

// A Negotiate conversation over the native context: Base64 in and out, failures as Errors of
// negotiateToken's shape.
const {
  checkTextWithoutNul,
  checkOptionalTextWithoutNul,
  checkObject,
  invalidArgType,
} = require('./arguments');
const { failureError } = require('./failures');

// Standard Base64 with its padding, as a Negotiate header carries it, once its length is a
// multiple of four. A loop of one character class: a group repeated per quartet takes stack in
// proportion to the text, and a long challenge overflowed it.
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

function challengeBytes(challenge) {
  if (challenge === null || challenge === undefined) return null;
  if (typeof challenge !== 'string')
    throw invalidArgType('challenge', 'of type string or null', challenge);
  if (challenge === '' || challenge.length % 4 !== 0 || !BASE64.test(challenge)) {
    throw new Error("The challenge is not Base64: pass the token of the server's Negotiate header");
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

// The credentials of Negotiate options as the native side takes them ('' for the signed-in user's).
function checkCredentials(options) {
  return {
    username: checkOptionalTextWithoutNul('options.username', options.username),
    password: checkOptionalTextWithoutNul('options.password', options.password),
    domain: checkOptionalTextWithoutNul('options.domain', options.domain),
  };
}

// The options of negotiateToken and createNegotiateContext as the native side takes them.
function negotiateDescriptor(options) {
  checkObject('options', options);
  return { spn: checkTextWithoutNul('options.spn', options.spn), ...checkCredentials(options) };
}

function negotiateContextFactory(additions) {
  return function createNegotiateContext(options) {
    return new NegotiateContext(additions().negotiateContext(negotiateDescriptor(options)));
  };
}

module.exports = {
  negotiateContextFactory,
  NegotiateContext,
  negotiateDescriptor,
  checkCredentials,
};
