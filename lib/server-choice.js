'use strict';

const DUPLICATE = /^Duplicate entry in rule list (.*)\. $/;

// GetServerURLFromRules' answer as data: the server, or null when the connection goes direct
// (the URL itself, or the empty server of an empty rule list), and the server of each entry the
// list rejected as a duplicate, in the order of the text.
function serverChoice({ value, error }, url) {
  const server = value === '' || value === url ? null : value;
  const duplicates = [];
  for (const line of error.split('\n')) {
    const match = DUPLICATE.exec(line);
    if (match) duplicates.push(match[1]);
  }
  return { server, duplicates };
}

module.exports = { serverChoice };
