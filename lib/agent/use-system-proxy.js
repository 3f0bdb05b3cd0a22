'use strict';

// The system's proxy settings for every request of the process: one agent as both
// http.globalAgent and https.globalAgent, and one dispatcher as the global dispatcher that
// Node's own fetch reads (the slot undici's setGlobalDispatcher writes, shared by every undici
// of the process). One install at a time: a second call puts back what the first found before
// it installs its own, so restore() always puts back what was there before either.
const http = require('node:http');
const https = require('node:https');

const GLOBAL_DISPATCHER = Symbol.for('undici.globalDispatcher.1');

// http.request checks a request's protocol against its global agent's and takes that agent's
// port as the default; the agent serves both protocols and names neither, so each module gets
// a view of it that names its own. Everything else is the agent's.
function globalView(agent, protocol, defaultPort, constructor) {
  const bound = new Map();
  const own = { protocol, defaultPort, constructor };
  return new Proxy(agent, {
    get(target, name) {
      if (Object.hasOwn(own, name)) return own[name];
      const value = Reflect.get(target, name, target);
      if (typeof value !== 'function') return value;
      let method = bound.get(name);
      if (method === undefined || method.unbound !== value) {
        method = Object.assign(value.bind(target), { unbound: value });
        bound.set(name, method);
      }
      return method;
    },
    set: (target, name, value) => Reflect.set(target, name, value, target),
  });
}

let installed = null; // { found, agent, dispatcher, restore }

function systemProxyOver(createAgent, createDispatcher) {
  return function useSystemProxy(options) {
    const agent = createAgent(options);
    let dispatcher;
    try {
      dispatcher = createDispatcher(options);
    } catch (error) {
      // Options that only the dispatcher reads were refused: the agent's watcher goes too.
      agent.destroy();
      throw error;
    }
    installed?.restore();
    const found = {
      httpAgent: http.globalAgent,
      httpsAgent: https.globalAgent,
      dispatcher: globalThis[GLOBAL_DISPATCHER],
    };
    http.globalAgent = globalView(agent, 'http:', 80, http.Agent);
    https.globalAgent = globalView(agent, 'https:', 443, https.Agent);
    // The dispatcher has loaded undici; the agent alone does not.
    require('undici').setGlobalDispatcher(dispatcher);
    let restored = false;
    const handle = {
      restore() {
        if (restored) return;
        restored = true;
        if (installed === handle) installed = null;
        http.globalAgent = found.httpAgent;
        https.globalAgent = found.httpsAgent;
        // The slot cannot be deleted once written; an empty one reads as never set.
        globalThis[GLOBAL_DISPATCHER] = found.dispatcher;
        agent.destroy();
        dispatcher.destroy().catch(() => {});
      },
    };
    installed = handle;
    return { restore: () => handle.restore() };
  };
}

module.exports = { systemProxyOver };
