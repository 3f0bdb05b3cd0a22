'use strict';

// The roots an agent's TLS trusts: Node's own (its bundled ones and NODE_EXTRA_CA_CERTS's, which
// a `ca` would otherwise replace), the system's trusted certificates (so
// that a company's root, or a TLS-intercepting proxy's, is trusted as the system trusts it) and
// the caller's `ca`. The system's are read once, when a connection first needs TLS, so that a
// request that needs none never waits for them; when they cannot be read, the bundled roots and
// `ca` serve.
const { readFile } = require('node:fs/promises');
const tls = require('node:tls');
const { debuglog } = require('node:util');
const { shapesContext } = require('./connections');

const debug = debuglog('proxy-resolver');

// The store of the system's trusted roots, as both platforms name it.
const ROOT_STORES = ['root'];

const PEM_CERTIFICATE = /-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----/g;

// The roots Node's default TLS trusts. Node reads NODE_EXTRA_CA_CERTS once at start-up and, before
// tls.getCACertificates, tells no one what it found: the file is read again here.
async function nodeRoots() {
  if (typeof tls.getCACertificates === 'function') return tls.getCACertificates('default');
  const extra = process.env.NODE_EXTRA_CA_CERTS;
  if (!extra) return tls.rootCertificates;
  try {
    return [
      ...tls.rootCertificates,
      ...((await readFile(extra, 'latin1')).match(PEM_CERTIFICATE) ?? []),
    ];
  } catch (error) {
    debug('NODE_EXTRA_CA_CERTS not read (%s)', error.code ?? error.message);
    return tls.rootCertificates;
  }
}

class TrustedRoots {
  #readSystem;
  #ca;
  #roots;
  #context;

  // `readSystem()`: a promise of the system's roots as PEM texts, or null for none.
  constructor(readSystem, ca) {
    this.#readSystem = readSystem;
    this.#ca = ca ?? [];
  }

  // The `ca` option for a TLS connection: undefined for Node's own roots when nothing is added.
  #get() {
    this.#roots ??= this.#load();
    return this.#roots;
  }

  // The TLS options that trust these roots, with a request's own (`given`): those that shape no
  // context of their own share one made once, as building one from hundreds of roots takes tens
  // of milliseconds; those that do get the roots as `ca`, unless they name their own.
  async tlsOptions(given = {}) {
    const ca = await this.#get();
    if (ca === undefined) return given;
    if (shapesContext(given)) return { ca, ...given };
    this.#context ??= tls.createSecureContext({ ca });
    return { secureContext: this.#context, ...given };
  }

  async #load() {
    let system = [];
    if (this.#readSystem !== null) {
      try {
        system = await this.#readSystem(ROOT_STORES);
        debug('system certificates: %d trusted roots added', system.length);
      } catch (error) {
        debug('system certificates not read (%s): Node roots and ca only', error.message);
      }
    }
    const added = [...system, ...this.#ca];
    return added.length === 0 ? undefined : [...(await nodeRoots()), ...added];
  }
}

module.exports = { TrustedRoots };
