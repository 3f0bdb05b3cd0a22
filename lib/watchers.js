'use strict';

// Watchers of the proxy settings. The native library runs one listener for the whole process and
// hands each of its messages to one subscription per environment; this module holds that
// subscription while the environment has an open watcher, and hands each message on to every one.
const { validateFunction, validateOptionalObject } = require('./validators');
const { platformError } = require('./platform-error');
const { internalFunctions } = require('./internal-functions');

const CHANGED = 'changed';

// A throw from one watcher must not keep the message from the others: it reaches the process
// after the round, as a throw from any callback would.
function callReporting(callback, ...args) {
  try {
    callback(...args);
  } catch (error) {
    process.nextTick(() => {
      throw error;
    });
  }
}

// Without onError, a failure of the listener becomes a process warning rather than vanish.
const warn = (error) => process.emitWarning(error.message, 'ProxySettingsWatcherWarning');

class WatcherGroup {
  constructor(functions) {
    this.functions = functions;
    this.open = new Map(); // watcher → its callbacks
    this.subscription = null;
    // The open watchers that hold the loop; the subscription holds it while there is one.
    this.referenced = new Set();
    this.holding = true;
  }

  // The subscription holds the event loop while some open watcher wants it to, as a timer does.
  setReferenced(watcher, referenced) {
    if (!this.open.has(watcher)) return;
    if (referenced) this.referenced.add(watcher);
    else this.referenced.delete(watcher);
    this.updateHold();
  }

  updateHold() {
    const hold = this.referenced.size > 0;
    if (this.subscription === null || hold === this.holding) return;
    this.holding = hold;
    this.functions.referenceProxySettings(this.subscription, hold);
  }

  add(watcher, callbacks) {
    if (this.subscription === null) {
      // Messages still queued for an ended subscription are not for the watchers of a later one.
      const subscription = this.functions.subscribeToProxySettings((text) => {
        if (this.subscription === subscription) this.deliver(text);
      });
      this.subscription = subscription;
      this.holding = true;
    }
    this.open.set(watcher, callbacks);
    this.referenced.add(watcher);
    this.updateHold();
  }

  remove(watcher) {
    if (!this.open.delete(watcher)) return;
    this.referenced.delete(watcher);
    if (this.open.size > 0) {
      this.updateHold();
      return;
    }
    const subscription = this.subscription;
    this.subscription = null;
    this.functions.unsubscribeFromProxySettings(subscription);
  }

  deliver(text) {
    // A watcher closed by an earlier one in this round hears nothing more.
    for (const [watcher, { onChange, onError }] of [...this.open]) {
      if (!this.open.has(watcher)) continue;
      if (text === CHANGED) callReporting(onChange);
      else callReporting(onError, platformError(text));
    }
  }
}

// One group per library in each environment (this module is loaded once per environment).
const groups = new WeakMap();

function groupOf(native) {
  let group = groups.get(native);
  if (group === undefined) {
    group = new WatcherGroup(internalFunctions(native));
    groups.set(native, group);
  }
  return group;
}

class ProxySettingsWatcher {
  #group;

  constructor(group, callbacks) {
    this.#group = group;
    group.add(this, callbacks);
  }

  // Idempotent; the last watcher of the environment to close ends its subscription.
  close() {
    this.#group.remove(this);
  }

  // As a timer's: an unreferenced watcher does not keep the process alive by itself.
  unref() {
    this.#group.setReferenced(this, false);
    return this;
  }

  ref() {
    this.#group.setReferenced(this, true);
    return this;
  }
}

// watchProxySettings of the promise API, over `native`.
function openWatcher(native, onChange, options) {
  validateFunction(onChange, 'onChange');
  const { onError = warn } = validateOptionalObject(options, 'options');
  validateFunction(onError, 'options.onError');
  return new ProxySettingsWatcher(groupOf(native), { onChange, onError });
}

module.exports = { openWatcher };
