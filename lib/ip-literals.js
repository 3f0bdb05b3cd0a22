'use strict';

// IP literals as the URL parser writes them and as the bypass lists write them.

// Four decimal numbers from 0 to 255 without leading zeros, text[start, end), as one number; or
// null. The URL parser writes every IPv4 address so and inet_pton takes no other form. A scan in
// place: the matchers read the URL's host with it on every call.
function parseIPv4(text, start = 0, end = text.length) {
  let value = 0;
  let part = 0;
  let digits = 0;
  let dots = 0;
  for (let i = start; i <= end; i += 1) {
    const code = i < end ? text.charCodeAt(i) : 0x2e;
    if (code === 0x2e) {
      const leadingZero = digits > 1 && text.charCodeAt(i - digits) === 0x30;
      if (digits === 0 || part > 255 || leadingZero) return null;
      value = value * 256 + part;
      part = 0;
      digits = 0;
      dots += 1;
    } else if (code >= 0x30 && code <= 0x39 && digits < 3) {
      part = part * 10 + code - 0x30;
      digits += 1;
    } else {
      return null;
    }
  }
  return dots === 4 ? value : null;
}

// A URL's hostname without the brackets of an IPv6 literal.
const bareHostname = ({ hostname }) =>
  hostname.startsWith('[') ? hostname.slice(1, -1) : hostname;

module.exports = { parseIPv4, bareHostname };
