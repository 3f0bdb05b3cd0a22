'use strict';

// The symbolic names of the statuses the library's failure texts carry, with a one-line hint
// for those a user can act on. The Negotiate statuses are SSPI's on both platforms (Linux
// translates GSSAPI's); the registry and watcher statuses are Win32 errors; the name lookup
// gives Winsock's codes on Windows. glibc's getaddrinfo codes are left unnamed: small negative
// numbers, they would name any other small negative status too.
const STATUSES = [
  // SSPI
  [-2146893056, 'SEC_E_INSUFFICIENT_MEMORY', 'the security package ran out of memory'],
  [-2146893055, 'SEC_E_INVALID_HANDLE', 'the security package lost its handle'],
  [-2146893054, 'SEC_E_UNSUPPORTED_FUNCTION', 'the security package does not support this request'],
  [-2146893053, 'SEC_E_TARGET_UNKNOWN', 'the realm does not know this service: check the SPN'],
  [-2146893052, 'SEC_E_INTERNAL_ERROR', 'the security package failed'],
  [-2146893051, 'SEC_E_SECPKG_NOT_FOUND', 'no Negotiate package: on Linux, install MIT Kerberos'],
  [-2146893048, 'SEC_E_INVALID_TOKEN', 'the security package refused the token'],
  [-2146893044, 'SEC_E_LOGON_DENIED', 'the user name or password was refused'],
  [-2146893043, 'SEC_E_UNKNOWN_CREDENTIALS', 'the credentials are not usable for Negotiate'],
  [
    -2146893042,
    'SEC_E_NO_CREDENTIALS',
    'no Kerberos ticket: run kinit (with a ticket, the realm does not know this service)',
  ],
  [-2146893039, 'SEC_E_NO_AUTHENTICATING_AUTHORITY', 'no KDC or domain controller answered'],
  [-2146893033, 'SEC_E_CONTEXT_EXPIRED', 'the security context has expired'],
  [-2146893023, 'SEC_E_BUFFER_TOO_SMALL', 'the token is larger than 12,000 bytes'],
  [-2146893022, 'SEC_E_WRONG_PRINCIPAL', 'the service answered as another principal'],
  [-2146893020, 'SEC_E_TIME_SKEW', "the clock differs too much from the KDC's"],
  // Win32
  [2, 'ERROR_FILE_NOT_FOUND'],
  [3, 'ERROR_PATH_NOT_FOUND'],
  [5, 'ERROR_ACCESS_DENIED'],
  [6, 'ERROR_INVALID_HANDLE'],
  [8, 'ERROR_NOT_ENOUGH_MEMORY'],
  [14, 'ERROR_OUTOFMEMORY'],
  [87, 'ERROR_INVALID_PARAMETER'],
  [122, 'ERROR_INSUFFICIENT_BUFFER'],
  [234, 'ERROR_MORE_DATA'],
  [1010, 'ERROR_BADKEY'],
  [1011, 'ERROR_CANTOPEN'],
  [1018, 'ERROR_KEY_DELETED'],
  // Winsock
  [10093, 'WSANOTINITIALISED'],
  [11001, 'WSAHOST_NOT_FOUND'],
  [11002, 'WSATRY_AGAIN'],
  [11003, 'WSANO_RECOVERY'],
  [11004, 'WSANO_DATA'],
];

const BY_STATUS = new Map(STATUSES.map(([status, name, hint]) => [status, { name, hint }]));

// { name, hint } for a known status (hint may be undefined), else undefined.
const describeStatus = (status) => BY_STATUS.get(status);

module.exports = { describeStatus };
