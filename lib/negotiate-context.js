'use strict';

// A Negotiate conversation over the native context: Base64 in and out, failures as platform
// errors, as negotiateToken's.
const {
  validateTextWithoutNul,
  validateOptionalTextWithoutNul,
  validateObject,
} = require('./validators');
const { codes } = require('./errors');
const { platformError } = require('./platform-error');
const { internalFunctions } = require('./internal-functions');

// Standard Base64 with its padding, as a Negotiate header carries it, once its length is a
// multiple of four. A loop of one character class: a group repeated per quartet takes stack in
// proportion to the text, and a long challenge overflowed it.
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

function challengeBytes(challenge) {
  if (challenge === null || challenge === undefined) return null;
  if (typeof challenge !== 'string') {
    throw new codes.ERR_INVALID_ARG_TYPE('challenge', 'of type string or null', challenge);
  }
  if (challenge === '' || challenge.length % 4 !== 0 || !BASE64.test(challenge)) {
    throw new codes.ERR_PROXY_RESOLVER_INVALID_CHALLENGE();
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
    if (error !== '') throw platformError(error);
    return { token, done };
  }

  // Releases the credentials and the security context; a step running now still settles.
  close() {
    this.#native.close();
  }
}

// The credentials of Negotiate options as the native side takes them ('' for the signed-in user's).
function validateCredentials(options) {
  return {
    username: validateOptionalTextWithoutNul(options.username, 'options.username'),
    password: validateOptionalTextWithoutNul(options.password, 'options.password'),
    domain: validateOptionalTextWithoutNul(options.domain, 'options.domain'),
  };
}

// The options of negotiateToken and createNegotiateContext as the native side takes them.
function negotiateDescriptor(options) {
  validateObject(options, 'options');
  return {
    spn: validateTextWithoutNul(options.spn, 'options.spn'),
    ...validateCredentials(options),
  };
}

// The security packages a context can speak: Negotiate (Kerberos, or NTLM inside SPNEGO) and
// NTLM alone, for servers that offer the NTLM scheme.
const PACKAGES = ['Negotiate', 'NTLM'];

// createNegotiateContext of the promise API, over `native`.
function openNegotiateContext(native, options) {
  const functions = internalFunctions(native);
  const descriptor = negotiateDescriptor(options);
  const { package: name = 'Negotiate' } = options;
  if (!PACKAGES.includes(name)) {
    throw new codes.ERR_INVALID_ARG_VALUE('options.package', 'must be "Negotiate" or "NTLM"');
  }
  return new NegotiateContext(functions.negotiateContext({ ...descriptor, package: name }));
}

module.exports = { openNegotiateContext, negotiateDescriptor, validateCredentials };
