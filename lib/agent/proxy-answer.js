'use strict';

// A proxy's answer as the agent reads it itself (to CONNECT, or to an http: request it may have
// to send again): the head, and where the body of an answer it does not pass on ends, so that
// the connection can carry the next leg of an authentication.

// A proxy's answer head is short; one that runs on is no answer. A 407's body, read past, too.
const MOST_ANSWER_BYTES = 64 * 1024;

function parseHead(text) {
  const [statusLine, ...lines] = text.split('\r\n');
  const match = /^HTTP\/1\.([01]) (\d{3})(?: (.*))?$/.exec(statusLine);
  if (match === null) return null;
  const headers = {};
  for (const line of lines) {
    const colon = line.indexOf(':');
    if (colon <= 0) continue;
    const name = line.slice(0, colon).trim().toLowerCase();
    const value = line.slice(colon + 1).trim();
    headers[name] = name in headers ? `${headers[name]}, ${value}` : value;
  }
  const statusCode = Number(match[2]);
  return { minorVersion: Number(match[1]), statusCode, statusMessage: match[3] ?? '', headers };
}

// The answer whose head ends in `bytes`, with the length of that head, or null while the head
// is incomplete; throws `unreadable()` for bytes that are no HTTP answer.
function readHead(bytes, unreadable) {
  const end = bytes.indexOf('\r\n\r\n');
  if (end === -1) {
    if (bytes.length > MOST_ANSWER_BYTES) throw unreadable();
    return null;
  }
  const answer = parseHead(bytes.toString('latin1', 0, end));
  if (answer === null) throw unreadable();
  return { answer, headLength: end + 4 };
}

// How many of `bytes` (what followed the head) the body takes: a number, -1 while more is
// needed, or null when it cannot be read past (it runs until the connection closes, its framing
// is unreadable, or it is longer than an answer to read past may be).
function bodyLength({ statusCode, headers }, bytes) {
  if (statusCode === 204 || statusCode === 304) return 0;
  if (/\bchunked\b/i.test(headers['transfer-encoding'] ?? '')) return chunkedLength(bytes);
  if (headers['content-length'] === undefined) return null;
  const length = Number(headers['content-length']);
  if (!Number.isSafeInteger(length) || length < 0 || length > MOST_ANSWER_BYTES) return null;
  return bytes.length >= length ? length : -1;
}

// However its chunks are cut, a body read past is as short as any other.
function chunkedLength(bytes) {
  const length = chunkedEnd(bytes);
  if (length === -1) return bytes.length > MOST_ANSWER_BYTES ? null : -1;
  return length !== null && length > MOST_ANSWER_BYTES ? null : length;
}

function chunkedEnd(bytes) {
  let at = 0;
  for (;;) {
    const lineEnd = bytes.indexOf('\r\n', at);
    if (lineEnd === -1) return bytes.length > MOST_ANSWER_BYTES ? null : -1;
    const size = Number.parseInt(bytes.toString('latin1', at, lineEnd), 16);
    if (!(size >= 0) || size > MOST_ANSWER_BYTES) return null;
    at = lineEnd + 2;
    if (size === 0) break;
    at += size + 2;
    if (at > bytes.length) return -1;
  }
  // The trailer's fields, up to the blank line.
  for (;;) {
    const lineEnd = bytes.indexOf('\r\n', at);
    if (lineEnd === -1) return -1;
    if (lineEnd === at) return at + 2;
    at = lineEnd + 2;
  }
}

// The bytes of an answer as they come, in one buffer that doubles as it fills, so that an answer
// read in many small pieces is copied a few times, not once per piece. A view it answered stays
// as it was: the buffer is given up on clear().
// Never written into: a first piece replaces it.
const NOTHING_RECEIVED = Buffer.alloc(0);

class ReceivedBytes {
  #space = NOTHING_RECEIVED;
  length = 0;

  // Answers all the bytes so far.
  add(chunk) {
    // Most answers come whole in their first piece, which is kept as it is: being full, it is
    // never written into.
    if (this.length === 0) {
      this.#space = chunk;
      this.length = chunk.length;
      return chunk;
    }
    const length = this.length + chunk.length;
    if (length > this.#space.length) {
      const grown = Buffer.allocUnsafe(Math.max(length, 2 * this.#space.length));
      this.#space.copy(grown, 0, 0, this.length);
      this.#space = grown;
    }
    chunk.copy(this.#space, this.length);
    this.length = length;
    return this.bytes;
  }

  get bytes() {
    return this.#space.subarray(0, this.length);
  }

  clear() {
    this.#space = NOTHING_RECEIVED;
    this.length = 0;
  }
}

// Whether the proxy keeps the connection open after this answer.
function keepsConnection({ minorVersion, headers }) {
  const connection = `${headers.connection ?? ''},${headers['proxy-connection'] ?? ''}`;
  if (/\bclose\b/i.test(connection)) return false;
  return minorVersion === 1 || /\bkeep-alive\b/i.test(connection);
}

module.exports = { readHead, bodyLength, keepsConnection, ReceivedBytes };
