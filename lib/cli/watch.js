'use strict';

// A line per change of the proxy settings, and per failure the watcher reports, until the
// process is told to stop. Resolves with the exit status once the watcher has closed.
function run(api, { options: { json } }, out) {
  return new Promise((resolve) => {
    const print = (message) => {
      const time = new Date().toISOString();
      out.print(json ? `${JSON.stringify({ time, message })}\n` : `${time} ${message}\n`);
    };
    const watcher = api.watchProxySettings(() => print('changed'), {
      onError: (error) => print(error.message),
    });
    const stop = () => {
      process.off('SIGINT', stop);
      process.off('SIGTERM', stop);
      watcher.close();
      resolve(0);
    };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  });
}

module.exports = { run };
