'use strict';

// GetServerURLFromRules written in plain JavaScript: the same algorithm over JavaScript strings,
// kept as the reference that bench/rule-lists.js measures the native entry against. The bench
// checks that both give the same answers before it times them.

const SEPARATORS = /[ \t\n\v\f\r;]+/;
const CAPITALS = /[A-Z]/g;
const EMPTY_RULES = 'Proxy server as defined in Internet Options is empty.';

// ASCII capitals only: toLowerCase() would also fold other letters of a key.
const foldAscii = (key) => key.replace(CAPITALS, (c) => String.fromCharCode(c.charCodeAt(0) + 32));

const cutAtNul = (text) => {
  const nul = text.indexOf('\0');
  return nul === -1 ? text : text.slice(0, nul);
};

function getServerURLFromRules(rules, url) {
  if (arguments.length < 2) {
    throw new TypeError('Expected semicolon or space delimited rule list and an input URL');
  }
  if (typeof rules !== 'string' || typeof url !== 'string') {
    throw new TypeError('A string was expected');
  }
  if (rules === '') return { error: EMPTY_RULES, value: '' };

  const entries = new Map();
  let error = '';
  for (const token of rules.split(SEPARATORS)) {
    if (token === '') continue;
    let key = 'default';
    let server = token;
    const equals = token.indexOf('=');
    if (equals !== -1) {
      key = foldAscii(token.slice(0, equals));
      server = token.slice(equals + 1);
      if (key === '' || server === '') continue;
    }
    if (entries.has(key)) {
      error += `\nDuplicate entry in rule list ${server}. \n`;
    } else {
      entries.set(key, server);
    }
  }

  const colon = url.indexOf(':');
  const scheme = colon === -1 ? url : url.slice(0, colon);
  const server = (scheme !== '' && entries.get(scheme)) || entries.get('default') || url;
  return { error: cutAtNul(error), value: cutAtNul(server) };
}

module.exports = { getServerURLFromRules };
