'use strict';

// Argument checks, value first as Node's own are written. Each throws a TypeError with a `code`
// (lib/errors.js), worded as Node's own APIs word theirs, so callers can tell a misuse from a
// failure of the work; each answers the value to use.
const { codes } = require('./errors');

const { ERR_INVALID_ARG_TYPE, ERR_INVALID_ARG_VALUE, ERR_OUT_OF_RANGE } = codes;

function validateString(value, name) {
  if (typeof value !== 'string') throw new ERR_INVALID_ARG_TYPE(name, 'of type string', value);
  return value;
}

// A string for the security package, which takes text up to its first NUL: one inside would cut
// a password short without a word, so it is refused, as Node refuses such a path.
function validateTextWithoutNul(value, name) {
  if (!validateString(value, name).includes('\0')) return value;
  throw new ERR_INVALID_ARG_VALUE(name, 'must be a string without null bytes');
}

// '' when left out.
function validateOptionalTextWithoutNul(value, name) {
  return value === undefined ? '' : validateTextWithoutNul(value, name);
}

function validateObject(value, name) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new ERR_INVALID_ARG_TYPE(name, 'of type object', value);
  }
  return value;
}

// undefined (no options) or an object; answers the options to read.
function validateOptionalObject(value, name) {
  return value === undefined ? {} : validateObject(value, name);
}

function validateFunction(value, name) {
  if (typeof value !== 'function') throw new ERR_INVALID_ARG_TYPE(name, 'of type function', value);
  return value;
}

function validateBoolean(value, name) {
  if (typeof value !== 'boolean') throw new ERR_INVALID_ARG_TYPE(name, 'of type boolean', value);
  return value;
}

// A number above 0 and at most `max`.
function validatePositiveNumber(value, name, max) {
  if (typeof value !== 'number') throw new ERR_INVALID_ARG_TYPE(name, 'of type number', value);
  if (!(value > 0 && value <= max)) throw new ERR_OUT_OF_RANGE(name, `> 0 and <= ${max}`, value);
  return value;
}

// Node's own test of a signal, which takes any AbortSignal, Node 14's polyfilled ones included.
function validateOptionalAbortSignal(value, name) {
  const signal = typeof value === 'object' && value !== null && 'aborted' in value;
  if (value !== undefined && !signal) {
    throw new ERR_INVALID_ARG_TYPE(name, 'an instance of AbortSignal', value);
  }
  return value;
}

// A string or a URL object; answers the text.
function validateStringOrUrl(value, name) {
  if (value instanceof URL) return value.href;
  if (typeof value !== 'string') {
    throw new ERR_INVALID_ARG_TYPE(name, 'of type string or an instance of URL', value);
  }
  return value;
}

// A string or a URL object that names an absolute URL; answers the parser's text of it, so that
// an answer depends on the URL and not on its spelling (scheme case, surrounding blanks, a NUL or
// a lone surrogate, which the parser percent-encodes).
function validateUrl(value, name) {
  if (value instanceof URL) return value.href;
  // Throws Node's own ERR_INVALID_URL for a text that is not one.
  return new URL(validateStringOrUrl(value, name)).href;
}

// undefined (every store) or an array of strings; answers a copy, so a later change of the
// caller's array cannot reach the walk.
function validateStoreNames(value, name) {
  if (value === undefined) return [];
  if (!Array.isArray(value)) throw new ERR_INVALID_ARG_TYPE(name, 'an instance of Array', value);
  // Every index, holes included (map would skip them): a hole is an undefined element.
  const names = [];
  for (let index = 0; index < value.length; index += 1) {
    names.push(validateString(value[index], `${name}[${index}]`));
  }
  return names;
}

module.exports = {
  validateString,
  validateTextWithoutNul,
  validateOptionalTextWithoutNul,
  validateObject,
  validateOptionalObject,
  validateFunction,
  validateBoolean,
  validatePositiveNumber,
  validateOptionalAbortSignal,
  validateStringOrUrl,
  validateUrl,
  validateStoreNames,
};
