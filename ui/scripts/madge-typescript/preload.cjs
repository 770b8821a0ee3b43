// madge's TypeScript parsers load `typescript` for its compiler interface,
// which TypeScript 7 (the interface's compiler) no longer has; they get the
// copy installed beside this file instead.
const Module = require('node:module');
const path = require('node:path');

const compiler = require.resolve('typescript', { paths: [__dirname] });
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  return request === 'typescript' ? compiler : resolve.call(this, request, ...rest);
};
// Tell a wrong copy from a missing one at once.
if (!path.resolve(compiler).startsWith(path.resolve(__dirname))) throw new Error(`madge would load ${compiler}`);
