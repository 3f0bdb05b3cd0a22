'use strict';

// The parsed form of each list text a matcher was given, so that a list is parsed once.

// Lists are few per process (one per setting), so a small bound keeps a caller that builds lists
// on the fly from growing the cache without end; the oldest entry goes first.
const LIST_CACHE_LIMIT = 64;

function createListCache(parse) {
  const parsedLists = new Map();
  return (text) => {
    let parsed = parsedLists.get(text);
    if (parsed === undefined) {
      parsed = parse(text);
      if (parsedLists.size >= LIST_CACHE_LIMIT) parsedLists.delete(parsedLists.keys().next().value);
      parsedLists.set(text, parsed);
    }
    return parsed;
  };
}

module.exports = { createListCache, LIST_CACHE_LIMIT };
