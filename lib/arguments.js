'use strict';

// Argument checks of the promise API. Each throws a TypeError with a `code`, shaped as Node's own
// APIs shape theirs, so callers can tell a misuse from a failure of the work.

function describeReceived(value) {
  if (value === null || value === undefined) return `Received ${value}`;
  if (typeof value === 'function') return `Received function ${value.name || '<anonymous>'}`;
  if (typeof value === 'object') {
    const name = value.constructor && value.constructor.name;
    return name ? `Received an instance of ${name}` : 'Received an object with no prototype';
  }
  let shown = String(value);
  if (shown.length > 28) shown = `${shown.slice(0, 25)}...`;
  if (typeof value === 'string') shown = `'${shown}'`;
  return `Received type ${typeof value} (${shown})`;
}

function invalidArgType(name, expected, value) {
  // Node's wording: a dotted name is a property of an argument.
  const kind = name.includes('.') ? 'property' : 'argument';
  const error = new TypeError(
    `The "${name}" ${kind} must be ${expected}. ${describeReceived(value)}`,
  );
  error.code = 'ERR_INVALID_ARG_TYPE';
  return error;
}

// For an argument of the right type whose value cannot be taken; the value itself is left out
// of the message, as it may be a secret.
function invalidArgValue(name, reason) {
  const kind = name.includes('.') ? 'property' : 'argument';
  const error = new TypeError(`The ${kind} '${name}' ${reason}`);
  error.code = 'ERR_INVALID_ARG_VALUE';
  return error;
}

function checkString(name, value) {
  if (typeof value !== 'string') throw invalidArgType(name, 'of type string', value);
  return value;
}

function checkOptionalString(name, value) {
  return value === undefined ? '' : checkString(name, value);
}

// A string for the security package, which takes text up to its first NUL: one inside would cut
// a password short without a word, so it is refused, as Node refuses such a path.
function checkTextWithoutNul(name, value) {
  if (!checkString(name, value).includes('\0')) return value;
  throw invalidArgValue(name, 'must be a string without null bytes');
}

function checkOptionalTextWithoutNul(name, value) {
  return value === undefined ? '' : checkTextWithoutNul(name, value);
}

function checkObject(name, value) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw invalidArgType(name, 'of type object', value);
  }
  return value;
}

function checkFunction(name, value) {
  if (typeof value !== 'function') throw invalidArgType(name, 'of type function', value);
  return value;
}

// undefined (no options) or an object; answers the options to read.
function checkOptionalObject(name, value) {
  return value === undefined ? {} : checkObject(name, value);
}

// A string or a URL object that names an absolute URL; answers the parser's text of it, so that
// an answer depends on the URL and not on its spelling (scheme case, surrounding blanks, a NUL or
// a lone surrogate, which the parser percent-encodes).
function checkUrl(name, value) {
  if (value instanceof URL) return value.href;
  if (typeof value !== 'string')
    throw invalidArgType(name, 'of type string or an instance of URL', value);
  return new URL(value).href; // throws Node's own ERR_INVALID_URL for a text that is not one
}

// undefined (every store) or an array of strings; answers a copy, so a later change of the
// caller's array cannot reach the walk.
function checkStoreNames(name, value) {
  if (value === undefined) return [];
  if (!Array.isArray(value)) throw invalidArgType(name, 'an instance of Array', value);
  // Every index, holes included (map would skip them): a hole is an undefined element.
  const names = [];
  for (let index = 0; index < value.length; index += 1) {
    names.push(checkString(`${name}[${index}]`, value[index]));
  }
  return names;
}

module.exports = {
  checkString,
  checkOptionalString,
  checkObject,
  checkOptionalObject,
  checkFunction,
  checkUrl,
  checkStoreNames,
  checkTextWithoutNul,
  checkOptionalTextWithoutNul,
  invalidArgType,
  invalidArgValue,
};
