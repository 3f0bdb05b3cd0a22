'use strict';
// A request through an agent, as an application makes one, read whole:
//   await send('https://127.0.0.1:4443/x', { agent, ca })
//     // { statusCode, headers, body, localPort: the client's port of the connection it came on }
// https: URLs go through https.get, http: through http.get; a failure rejects with its error.
const http = require('node:http');
const https = require('node:https');

function send(url, options) {
  const client = String(url).startsWith('https:') ? https : http;
  return new Promise((resolve, reject) => {
    const request = client.get(url, options, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => {
        body += chunk;
      });
      const { localPort } = response.socket;
      response.on('end', () =>
        resolve({ statusCode: response.statusCode, headers: response.headers, body, localPort }),
      );
      response.on('error', reject);
    });
    request.on('error', reject);
    options?.onRequest?.(request);
  });
}

module.exports = { send };
