'use strict';

// A line per message of the change listener, until the process is told to stop. Resolves with
// the exit status once the listener has stopped.
function watchChanges(native, json, out) {
  return new Promise((resolve) => {
    native.StartListeningForProxySettingsChanges((message) => {
      const time = new Date().toISOString();
      out.print(json ? `${JSON.stringify({ time, message })}\n` : `${time} ${message}\n`);
    });
    const stop = () => {
      process.off('SIGINT', stop);
      process.off('SIGTERM', stop);
      native.StopListeningForProxySettingsChanges();
      resolve(0);
    };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  });
}

module.exports = { watchChanges };
