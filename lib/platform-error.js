'use strict';

// A platform failure. The native functions report a failed operation inside a text, such as
// "Error initializing security context -2146893053\n", "Error in RegOpenKeyEx 2" or, from the
// watchers, "Error in RegOpenKeyEx2". The promise API rejects with an Error of code
// ERR_PROXY_RESOLVER_PLATFORM, of that text without its trailing line feed, with the status the
// text ends in as a number, and with the status's symbolic name when it is a known one.
const fs = require('fs');
const {
  codes: { ERR_PROXY_RESOLVER_PLATFORM },
} = require('./errors');
const { describeStatus } = require('./status-names');

// The watchers' texts whose status follows the words without a space; elsewhere a number that
// ends a word is part of it ("Error encoding the security token as Base64").
const GLUED = /^Error in (?:RegOpenKeyEx|RegNotifyChangeKeyValue|accessing control event)(-?\d+)$/;
const SEC_E_SECPKG_NOT_FOUND = -2146893051;
const ACQUIRE_PREFIX = 'Error acquiring security credentials handle ';

// The Linux library opens MIT Kerberos on its first Negotiate request and answers
// SEC_E_SECPKG_NOT_FOUND when that fails; the process's mappings tell that case apart from a
// Kerberos that loaded and refused the mechanism.
function kerberosMissing() {
  if (process.platform !== 'linux') return false;
  try {
    return !fs.readFileSync('/proc/self/maps', 'utf8').includes('/libgssapi_krb5.so.2');
  } catch {
    return false;
  }
}

function platformError(text) {
  let message = text.replace(/\n$/, '');
  const digits = GLUED.exec(message) ?? /\s(-?\d+)$/.exec(message);
  const status = digits ? Number(digits[1]) : undefined;
  const missingKerberos =
    status === SEC_E_SECPKG_NOT_FOUND && message.startsWith(ACQUIRE_PREFIX) && kerberosMissing();
  if (missingKerberos) {
    message +=
      ': MIT Kerberos (libgssapi_krb5.so.2) is not installed; ' +
      "Debian's package libgssapi-krb5-2 or Red Hat's krb5-libs provides it";
  }
  const error = new ERR_PROXY_RESOLVER_PLATFORM(message);
  if (status !== undefined) {
    error.status = status;
    const known = describeStatus(status);
    if (known) error.statusName = known.name;
  }
  return error;
}

// The native promises reject with a plain Error where the platform left nothing to read (the
// proxy configuration, a failed certificate walk): as a platform error of the same text.
function withPlatformErrors(promise) {
  return promise.catch((error) => {
    throw error.code === undefined ? platformError(error.message) : error;
  });
}

module.exports = { platformError, withPlatformErrors };
