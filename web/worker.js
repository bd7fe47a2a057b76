// Runs the command in its own thread, so that a large file does not hold the page: the answering
// half of the bridge of page/bridge.js. Follows emscripten's output, which defines createBrelkom,
// and the module's WebAssembly, gzip-compressed in base64 (kPackedWasm).
'use strict';

// the page may let go of this script's URL: it has been read
postMessage({started: true});

async function unpackedWasm() {
  const packed = Uint8Array.from(atob(kPackedWasm), (character) => character.charCodeAt(0));
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

const brelkom = unpackedWasm().then((wasmBinary) => createBrelkom({wasmBinary}));

// Chromium reads a large file faster a few slices at once than in one piece, and faster into
// memory it has filled before than into new: each slice goes through a buffer of its own, kept
// for the next read.
const kSlicesAtOnce = 4;
const kSmallestSlice = 1 << 20;
const kBufferSize = 256 << 10;
const buffers = [];

// Every read of `reads` ended, the first failure thrown: none still writes into memory that
// the module may have given to another file.
async function allEnded(reads) {
  const ended = await Promise.allSettled(reads);
  const failed = ended.find((read) => read.status === 'rejected');
  if (failed) throw failed.reason;
}

// Reads `blob` into `bytes`, a view of the module's memory as long as the blob.
async function readInto(bytes, blob) {
  const sliceSize = Math.max(kSmallestSlice, Math.ceil(blob.size / kSlicesAtOnce));
  const reads = [];
  for (let start = 0; start < blob.size; start += sliceSize) {
    reads.push(
        readSlice(bytes.subarray(start, start + sliceSize), blob.slice(start, start + sliceSize)));
  }
  await allEnded(reads);
}

// Reads `slice` into `bytes`, as long; a browser whose Blob streams take no buffer of the
// reader's reads the slice whole.
async function readSlice(bytes, slice) {
  let reader;
  try {
    reader = slice.stream().getReader({mode: 'byob'});
  } catch {
    bytes.set(new Uint8Array(await slice.arrayBuffer()));
    return;
  }
  let buffer = buffers.pop() || new ArrayBuffer(kBufferSize);
  let length = 0;
  for (;;) {
    const {done, value} = await reader.read(new Uint8Array(buffer));
    // the same memory, handed back
    buffer = value.buffer;
    if (done) break;
    bytes.set(value, length);
    length += value.length;
  }
  buffers.push(buffer);
  if (length !== bytes.length) throw new Error('short read');
}

// What the page may ask, by name: each takes the request's input and gives its answer.
const methods = {
  // {arguments, files: {name: Blob or File}, directories: [name], empty} -> {status, console,
  // files: {name: Blob}, written}.
  // The page hands over Files and Blobs, not their bytes: they are read here, off its thread,
  // straight into the module's memory.
  async run({arguments: argumentList, files, directories = []}) {
    const module = await brelkom;
    const inputs = new module.Inputs();
    try {
      for (const name of directories) inputs.addDirectory(name);
      const named = Object.entries(files);
      for (const [name, blob] of named) {
        if (!inputs.add(name, blob.size)) throw {kind: 'memory'};
      }
      await allEnded(named.map(([name, blob]) => readInto(inputs.bytes(name), blob).catch(() => {
        throw {kind: 'read', name};
      })));
      return await held(answered(module.run(argumentList, inputs)));
    } finally {
      inputs.delete();
    }
  },
  // {imageName, recordings: [{name, samples: Float32Array, sampleRate, channels}]} -> as run's,
  // for --decode imageName NAME...
  async decode({imageName, recordings}) {
    const module = await brelkom;
    return held(answered(module.decode(imageName, recordings)));
  },
};

// The module's answer; what it caught of an exception ({thrown: 'memory' or 'unexpected'}) as
// a failure of that kind.
function answered(result) {
  if (result.thrown) throw {kind: result.thrown};
  return result;
}

// What ended a call in the module: memory that ran out (emscripten aborts with "OOM" when it
// cannot grow the memory), or another fault of the module.
const moduleFailure = (error) =>
    ({kind: /\bOOM\b|memory/i.test(String(error && error.message)) ? 'memory' : 'module'});

// Past this size a file written may be more than the browser keeps (it keeps hundreds of
// megabytes); below it, asking would cost the time of a copy.
const kSizeToCheck = 64 << 20;

// The answer, once the browser has shown it holds every large file written: a file larger than
// its storage takes (a sound of gigabytes) fails as {kind: 'storage', name, size}.
async function held(result) {
  for (const [name, blob] of Object.entries(result.files)) {
    if (blob.size < kSizeToCheck) continue;
    try {
      await blob.slice(blob.size - 1).arrayBuffer();
    } catch {
      throw {kind: 'storage', name, size: blob.size};
    }
  }
  return result;
}

// {id, method, input} in; {id, output} or {id, failure: {kind: 'read', name}, {kind: 'storage',
// name, size}, {kind: 'memory'}, {kind: 'unexpected'} or {kind: 'module'}} out. After a failure
// of the module the page ends this worker.
const kKnownFailures = ['read', 'storage', 'memory', 'unexpected'];
onmessage = async ({data: {id, method, input}}) => {
  try {
    postMessage({id, output: await methods[method](input)});
  } catch (failure) {
    const known = failure && kKnownFailures.includes(failure.kind);
    postMessage({id, failure: known ? failure : moduleFailure(failure)});
  }
};
