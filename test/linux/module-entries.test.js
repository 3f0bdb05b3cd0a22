'use strict';

// The package as applications load it, by its name, in child processes: the ES module entries
// with real named exports, the CommonJS entries unchanged, the paths the exports map keeps, and
// the programs that the TypeScript check reads.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const path = require('path');

const root = path.join(__dirname, '..', '..');
// The package refers to itself by name from its own folder.
function node(args, input) {
  const result = spawnSync(process.execPath, args, { cwd: root, encoding: 'utf8', input });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}
const esm = (source) => JSON.parse(node(['--input-type=module', '-e', source]));
const cjs = (source) => JSON.parse(node(['-e', source]));

const NINE = [
  'GetOSLocale',
  'StartListeningForProxySettingsChanges',
  'StopListeningForProxySettingsChanges',
  'GenerateNegotiateToken',
  'ProxiesForURL',
  'LocalhostProxied',
  'SystemRootCA',
  'PacProxyStatus',
  'GetServerURLFromRules',
];
const PROMISES = [
  'proxyForUrl',
  'localhostProxied',
  'pacStatus',
  'osLocale',
  'negotiateToken',
  'systemCertificates',
  'serverForUrl',
  'proxyConfiguration',
  'resolveProxy',
  'matchesBypassList',
  'matchesNoProxy',
  'createNegotiateContext',
  'spnForProxy',
  'requestThroughNegotiateProxy',
  'watchProxySettings',
];
const AGENT = ['createAgent', 'createDispatcher', 'useSystemProxy'];

test('import: named exports of both entries are the CommonJS bindings', () => {
  const seen = esm(`
    import proxyResolver, { GetServerURLFromRules } from 'proxy-resolver';
    import * as entry from 'proxy-resolver';
    import promises, { serverForUrl } from 'proxy-resolver/promises';
    import * as promisesEntry from 'proxy-resolver/promises';
    import agentModule, { createAgent } from 'proxy-resolver/agent';
    import * as agentEntry from 'proxy-resolver/agent';
    import { createRequire } from 'node:module';
    const require = createRequire(import.meta.url);
    console.log(JSON.stringify({
      named: Object.keys(entry).filter((k) => k !== 'default').sort(),
      sameAsRequire: proxyResolver === require('proxy-resolver') &&
        GetServerURLFromRules === proxyResolver.GetServerURLFromRules,
      choice: GetServerURLFromRules('http=p1:80', 'http://h/'),
      promisesNamed: Object.keys(promisesEntry).filter((k) => k !== 'default').sort(),
      promisesSame: promises === require('proxy-resolver/promises') &&
        serverForUrl === promises.serverForUrl,
      server: serverForUrl('p1:80 p1:81', 'http://h/'),
      agentNamed: Object.keys(agentEntry).filter((k) => k !== 'default'),
      agentSame: agentModule === require('proxy-resolver/agent') &&
        createAgent === agentModule.createAgent,
    }));`);
  assert.deepEqual(seen, {
    named: [...NINE].sort(),
    sameAsRequire: true,
    choice: { error: '', value: 'p1:80' },
    promisesNamed: [...PROMISES].sort(),
    promisesSame: true,
    server: { server: 'p1:80', duplicates: ['p1:81'] },
    agentNamed: AGENT,
    agentSame: true,
  });
});

test('require: every entry, and the library files the exports map keeps', () => {
  const seen = cjs(`
    const path = require('path');
    // The map's verdict alone: a file not built yet is not found, a path outside it not exported.
    const built = 'proxy-resolver/build/Release/ProxyResolverLinux.node';
    const verdict = (request) => {
      try {
        require.resolve(request);
        return 'exported';
      } catch (e) {
        return e.code === 'MODULE_NOT_FOUND' ? 'exported' : e.code;
      }
    };
    console.log(JSON.stringify({
      prebuilt: verdict('proxy-resolver/prebuilds/win32-x64/ProxyResolverWin.node'),
      internal: verdict('proxy-resolver/lib/create-promise-api.js'),
      keys: Object.keys(require('proxy-resolver')),
      promises: Object.keys(require('proxy-resolver/promises')),
      agent: Object.keys(require('proxy-resolver/agent')),
      version: require('proxy-resolver/package.json').version,
      library: path.relative(process.cwd(), require.resolve(built)),
      sameLibrary: require(built) === require('proxy-resolver'),
    }));`);
  assert.deepEqual(seen, {
    prebuilt: 'exported',
    internal: 'ERR_PACKAGE_PATH_NOT_EXPORTED',
    keys: NINE,
    promises: PROMISES,
    agent: AGENT,
    version: require('../../package.json').version,
    library: path.join('build', 'Release', 'ProxyResolverLinux.node'),
    sameLibrary: true,
  });
});

test('the programs the TypeScript check reads run as they are typed', () => {
  for (const program of ['program.cjs', 'program.mjs']) {
    assert.equal(node([path.join('test', 'types', program)]), `${program} ran\n`);
  }
});

test('the npm package carries every file the exports map and the tool name', () => {
  const pack = spawnSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], {
    cwd: root,
    encoding: 'utf8',
  });
  assert.equal(pack.status, 0, pack.stderr);
  const packed = new Set(JSON.parse(pack.stdout)[0].files.map((file) => file.path));
  const { exports, bin } = require('../../package.json');
  const named = Object.values(exports).flatMap((target) =>
    typeof target === 'string'
      ? []
      : Object.values(target).flatMap((condition) => Object.values(condition)),
  );
  const cliParts = require('fs')
    .readdirSync(path.join(root, 'lib', 'cli'))
    .map((file) => `lib/cli/${file}`);
  for (const file of [
    ...named.map((target) => target.replace(/^\.\//, '')),
    ...Object.values(bin),
    'lib/create-promise-api.js',
    ...cliParts,
  ]) {
    assert.ok(packed.has(file), `${file} is not in the package`);
  }
});
