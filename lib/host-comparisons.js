'use strict';

// A match target's host, text.slice(start, end) (lib/match-target.js), compared in place.

const hostLength = ({ start, end }) => end - start;

const hostIs = (host, { text, start, end }) =>
  end - start === host.length && text.startsWith(host, start);

const hostStartsWith = (prefix, { text, start, end }) =>
  end - start >= prefix.length && text.startsWith(prefix, start);

const hostEndsWith = (suffix, { text, start, end }) =>
  end - start >= suffix.length && text.startsWith(suffix, end - suffix.length);

module.exports = { hostLength, hostIs, hostStartsWith, hostEndsWith };
