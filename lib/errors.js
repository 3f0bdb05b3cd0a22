'use strict';

// Every error the JavaScript layer throws or rejects with, made from one table as Node.js makes
// its own: a class for each code, whose instances carry the code and a message made from the
// arguments. Node's own codes where Node has one for the case; ERR_PROXY_RESOLVER_… for ours.
const { inspect } = require('node:util');

// Node's wording: a dotted name is a property of an argument.
const kindOf = (name) => (name.includes('.') ? 'property' : 'argument');

// How Node.js describes the value it was given in its ERR_INVALID_ARG_TYPE messages.
function describeType(value) {
  if (value === null || value === undefined) return String(value);
  switch (typeof value) {
    case 'function':
      return `function ${value.name}`;
    case 'object': {
      const { constructor } = value;
      const named =
        (typeof constructor === 'function' || typeof constructor === 'object') &&
        constructor !== null &&
        'name' in constructor;
      return named ? `an instance of ${constructor.name}` : inspect(value, { depth: -1 });
    }
    case 'string': {
      const shown = value.length > 28 ? `${value.slice(0, 25)}...` : value;
      return `type string (${shown.includes("'") ? JSON.stringify(shown) : `'${shown}'`})`;
    }
    case 'number':
      return `type number (${Object.is(value, -0) ? '-0' : value})`;
    case 'bigint':
      return `type bigint (${value}n)`;
    default:
      return `type ${typeof value} (${String(value)})`;
  }
}

// As Node.js writes the number it was given in its ERR_OUT_OF_RANGE messages: a large integer
// with its digits in groups of three.
function describeNumber(value) {
  if (!Number.isInteger(value) || Math.abs(value) <= 2 ** 32) return inspect(value);
  return String(value).replace(/\B(?=(\d{3})+$)/g, '_');
}

// code: [the class it extends, its message: a text, or a function of the arguments]. A class of
// a fixed text takes Error's options ({ cause }) as its argument.
const TABLE = {
  ABORT_ERR: [Error, 'The operation was aborted'],
  ERR_INVALID_ARG_TYPE: [
    TypeError,
    (name, expected, actual) =>
      `The "${name}" ${kindOf(name)} must be ${expected}. Received ${describeType(actual)}`,
  ],
  // The value itself is left out, as it may be a secret.
  ERR_INVALID_ARG_VALUE: [TypeError, (name, reason) => `The ${kindOf(name)} '${name}' ${reason}`],
  ERR_OUT_OF_RANGE: [
    RangeError,
    (name, range, actual) =>
      `The value of "${name}" is out of range. ` +
      `It must be ${range}. Received ${describeNumber(actual)}`,
  ],
  ERR_PROXY_RESOLVER_PLATFORM: [Error, (message) => message],
  ERR_PROXY_RESOLVER_TIMEOUT: [
    Error,
    (milliseconds) => `The request through the proxy did not finish within ${milliseconds} ms`,
  ],
  ERR_PROXY_RESOLVER_TOO_MANY_LEGS: [
    Error,
    (legs) => `The proxy asked for more than ${legs} Negotiate legs`,
  ],
  ERR_PROXY_RESOLVER_INVALID_CHALLENGE: [
    Error,
    "The challenge is not Base64: pass the token of the server's Negotiate header",
  ],
  ERR_PROXY_RESOLVER_CONNECTION_CLOSED: [
    Error,
    'The proxy closed the connection during the Negotiate conversation',
  ],
  ERR_PROXY_RESOLVER_ANSWER_CUT_SHORT: [
    Error,
    'The proxy closed the connection in the middle of its answer',
  ],
  ERR_PROXY_RESOLVER_ANSWER_OVERRUN: [
    Error,
    'The proxy sent more than its 407 answer on the connection',
  ],
  ERR_PROXY_RESOLVER_LIBRARY_OUTDATED: [
    Error,
    'This proxy-resolver library has no native additions; rebuild it',
  ],
  ERR_PROXY_RESOLVER_UNSUPPORTED_PLATFORM: [
    Error,
    (supported, platform) => `proxy-resolver runs on ${supported}, not on ${platform}`,
  ],
  ERR_PROXY_RESOLVER_LIBRARY_NOT_FOUND: [
    Error,
    (target, paths) =>
      `proxy-resolver: no native library for ${target}; looked for ${paths.join(' and ')}. ` +
      'Reinstall the package, or build the library from source with ' +
      '`node node_modules/proxy-resolver/scripts/build-from-source.js`.',
  ],
  // The system proxy agent's. No message names a proxy's credentials: entries are shown by their
  // labels ("PROXY host:port"), which hold none.
  ERR_PROXY_RESOLVER_NO_ROUTE: [
    Error,
    (target, attempts) =>
      `No route reached ${target}: ` +
      attempts.map(({ entry, error }) => `${entry} (${error.code ?? error.message})`).join('; '),
  ],
  ERR_PROXY_RESOLVER_STAGE_TIMEOUT: [Error, (what, ms) => `No end to ${what} within ${ms} ms`],
  ERR_PROXY_RESOLVER_TUNNEL_REFUSED: [
    Error,
    ({ statusCode, statusMessage }) =>
      `The proxy answered CONNECT with ${statusCode}${statusMessage ? ` ${statusMessage}` : ''}`,
  ],
  ERR_PROXY_RESOLVER_ANSWER_UNREADABLE: [Error, 'The proxy answered CONNECT with no HTTP answer'],
  ERR_PROXY_RESOLVER_SOCKS_REFUSED: [
    Error,
    (reply, meaning) => `The SOCKS proxy refused the connection: reply ${reply} (${meaning})`,
  ],
  ERR_PROXY_RESOLVER_SOCKS_AUTHENTICATION: [Error, (what) => `The SOCKS proxy ${what}`],
  ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE: [
    Error,
    (version) => `The proxy answered with no ${version} reply`,
  ],
  // What the request would send cannot be written in the proxy's version of SOCKS.
  ERR_PROXY_RESOLVER_SOCKS_UNSENDABLE: [Error, (what) => `A SOCKS proxy cannot be given ${what}`],
  ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY: [
    Error,
    (label) => `The agent does not connect through ${label} entries yet`,
  ],
  // The command-line tool's mistakes of use, which it reports with its usage and status 2.
  ERR_PROXY_RESOLVER_USAGE: [Error, (message) => message],
};

// Names other than the base class's.
const NAMES = { ABORT_ERR: 'AbortError' };

function errorClass(code, [Base, message]) {
  const fixed = typeof message === 'string';
  const made = class extends Base {
    constructor(...args) {
      if (fixed) super(message, ...args);
      else super(message(...args));
      // The stack names the code, as Node's own errors' do ("TypeError [ERR_…]: …"): its first
      // line is written when the stack is first read, with the name of that moment.
      this.name = `${NAMES[code] ?? Base.name} [${code}]`;
      this.stack;
      if (NAMES[code]) this.name = NAMES[code];
      else delete this.name;
      this.code = code;
    }
  };
  Object.defineProperty(made, 'name', { value: Base.name });
  return made;
}

// codes.ERR_X is the class of code ERR_X: `throw new codes.ERR_OUT_OF_RANGE(name, range, value)`.
const codes = {};
for (const [code, row] of Object.entries(TABLE)) codes[code] = errorClass(code, row);

module.exports = { codes };
