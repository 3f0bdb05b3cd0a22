'use strict';

// proxy-resolver/promises: the package's own library, with promises.
const { createPromiseApi } = require('./create-promise-api');

module.exports = createPromiseApi(require('..'));
