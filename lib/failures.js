'use strict';

// The native functions report a failed operation inside a text, such as
// "Error initializing security context -2146893053\n" or "Error in RegOpenKeyEx 2". The promise
// API rejects with an Error of that text, without its trailing line feed, and with the status the
// text ends in as a number.
function failureError(text) {
  const message = text.replace(/\n$/, '');
  const error = new Error(message);
  const status = /(?:^|\s)(-?\d+)$/.exec(message);
  if (status) error.status = Number(status[1]);
  return error;
}

module.exports = { failureError };
