'use strict';

// An http: request's head as its route needs it: through a proxy, the absolute form
// ("GET http://host:port/path HTTP/1.1") with the proxy's Proxy-Authorization when there is one;
// direct, the origin form. The head is written when the caller first writes or ends the request
// (http.get ends it at once), which is before the route is known: those calls are held until
// the request has its socket, and so its carrying entry, and then made in order.
const http = require('node:http');

function holdUntilShaped(req) {
  const held = [];
  const own = { write: req.write, end: req.end, flushHeaders: req.flushHeaders };
  for (const name of Object.keys(own)) {
    req[name] = function hold(...args) {
      held.push([name, args]);
      // As a request without a socket buffers what it is given.
      return name === 'write' ? true : this;
    };
  }
  return function shape(targetOrigin, proxyAuthorization, throughProxy) {
    Object.assign(req, own);
    if (throughProxy) req.path = `${targetOrigin}${req.path}`;
    // Only the agent's own Proxy-Authorization goes out, and only to the proxy it is for.
    if (proxyAuthorization === undefined) req.removeHeader('proxy-authorization');
    else req.setHeader('Proxy-Authorization', proxyAuthorization);
    for (const [name, args] of held) req[name](...args);
  };
}

const { _implicitHeader: writeHead } = http.ClientRequest.prototype;

// A request that goes in the origin form whatever carries it: only its Proxy-Authorization, which
// the caller may set until its head is written, is taken out then.
function inOriginForm(req) {
  req._implicitHeader = headWithoutProxyAuthorization;
}

function headWithoutProxyAuthorization() {
  this.removeHeader('proxy-authorization');
  return writeHead.call(this);
}

module.exports = { holdUntilShaped, inOriginForm };
