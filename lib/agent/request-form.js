'use strict';

// An http: request's head as its route needs it: through a proxy, the absolute form
// ("GET http://host:port/path HTTP/1.1") with the proxy's Proxy-Authorization when there is one;
// direct, the origin form. The head may already be written (http.get ends the request at once,
// before the route is known): it is then written again and put in place of the first.
const ORIGIN_PATH = Symbol('origin path');

function shapeRequest(req, targetOrigin, proxyAuthorization, throughProxy) {
  if (req[ORIGIN_PATH] === undefined) req[ORIGIN_PATH] = req.path;
  const path = throughProxy ? `${targetOrigin}${req[ORIGIN_PATH]}` : req[ORIGIN_PATH];
  const authorization = throughProxy ? proxyAuthorization : undefined;
  if (req.path === path && req.getHeader('proxy-authorization') === authorization) return;
  const written = req._header;
  const sent = req._headerSent;
  if (written) req._header = null;
  req.path = path;
  if (authorization === undefined) req.removeHeader('proxy-authorization');
  else req.setHeader('Proxy-Authorization', authorization);
  if (!written) return;
  req._implicitHeader();
  if (!sent) return;
  // The first head was queued ahead of the body; the new one takes its place.
  req._headerSent = true;
  const first = req.outputData[0];
  const fresh = req._header;
  if (typeof first.data === 'string' && first.data.startsWith(written)) {
    first.data = fresh + first.data.slice(written.length);
    req.outputSize += fresh.length - written.length;
  }
}

module.exports = { shapeRequest };
