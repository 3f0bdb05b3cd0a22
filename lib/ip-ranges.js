'use strict';

// Address ranges ("10.0.0.0/8", "fe80::/10", a single address) as GNOME's ignore-hosts and
// KDE's NoProxyFor write them, and the URL hosts they hold.
const { parseIPv4, bareHostname } = require('./ip-literals');

// The eight groups of an IPv6 address the URL parser wrote in its shortest form, as one BigInt.
function ipv6Value(canonical) {
  const [head, tail] = canonical.includes('::') ? canonical.split('::') : [canonical, null];
  const groups = (part) => (part ? part.split(':') : []);
  const front = groups(head);
  const back = tail === null ? [] : groups(tail);
  const middle = new Array(8 - front.length - back.length).fill('0');
  let value = 0n;
  for (const group of [...front, ...middle, ...back]) value = (value << 16n) | BigInt(`0x${group}`);
  return value;
}

// The URL parser's own reading of an IPv6 address, so every spelling is one; null if none.
function canonicalIPv6(text) {
  try {
    return bareHostname(new URL(`http://[${text}]/`));
  } catch {
    return null;
  }
}

// { family, value, bits } of "address" or "address/bits" (bits within the family's width), or
// null when the text is no range.
function parseRange(text) {
  const slash = text.indexOf('/');
  const address = slash < 0 ? text : text.slice(0, slash);
  const bitsText = slash < 0 ? null : text.slice(slash + 1);
  if (bitsText !== null && !/^\d{1,3}$/.test(bitsText)) return null;
  const ipv4 = parseIPv4(address);
  if (ipv4 !== null) {
    const bits = bitsText === null ? 32 : Number(bitsText);
    return bits <= 32 ? { family: 4, value: BigInt(ipv4), bits } : null;
  }
  if (!address.includes(':')) return null;
  const ipv6 = canonicalIPv6(address);
  if (ipv6 === null || ipv6.includes('.')) return null;
  const bits = bitsText === null ? 128 : Number(bitsText);
  return bits <= 128 ? { family: 6, value: ipv6Value(ipv6), bits } : null;
}

// Whether the match target's host (an IP literal) is in the range.
function rangeHolds({ family, value, bits }, target) {
  const host = target.text.slice(target.start, target.end);
  let address;
  if (family === 4 && target.kind === 'ipv4') address = BigInt(parseIPv4(host));
  else if (family === 6 && target.kind === 'ipv6' && !host.includes('.')) {
    address = ipv6Value(host);
  } else return false;
  const shift = BigInt((family === 4 ? 32 : 128) - bits);
  return address >> shift === value >> shift;
}

module.exports = { parseRange, rangeHolds, ipv6Value, canonicalIPv6 };
