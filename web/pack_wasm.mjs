// The module's WebAssembly as the page carries it: gzip-compressed (level 9, no time stamp), then
// base64, printed on standard output. The worker unpacks it with the browser's own
// DecompressionStream.
//   node web/pack_wasm.mjs brelkom_core.wasm
import fs from 'node:fs';
import zlib from 'node:zlib';

process.stdout.write(zlib.gzipSync(fs.readFileSync(process.argv[2]), {level: 9}).toString('base64'));
