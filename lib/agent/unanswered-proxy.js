'use strict';

// An http: request goes out on the proxy's socket as soon as it connects, so a proxy that then
// hangs up without a byte of answer fails that request; it is marked bad for the ones after.
const { debuglog } = require('node:util');

const debug = debuglog('proxy-resolver');

function watchUnanswered(socket, entry, connector) {
  const hungUp = (error) => {
    socket.removeListener('end', hungUp);
    socket.removeListener('error', hungUp);
    if (socket.bytesRead > 0 || (error !== undefined && error.code !== 'ECONNRESET')) return;
    connector.markBad([entry.key]);
    debug('bad proxy for %d ms: %s hung up unanswered', connector.badProxyRetryMs, entry.label);
  };
  socket.once('end', hungUp);
  socket.once('error', hungUp);
}

module.exports = { watchUnanswered };
