// Runs the command in its own thread, so that a large file does not hold the page. Follows
// emscripten's output, which defines createBrelkom.
'use strict';

const brelkom = createBrelkom();

// {id, arguments, files: {name: Blob}} in, {id, status, console, files: {name: Blob}} out; {id,
// error} when a file could not be read or the module itself failed. The page hands over Files
// and Blobs, not their bytes: they are read here, off the page's thread.
onmessage = async (event) => {
  const {id, arguments: argumentList, files} = event.data;
  try {
    const module = await brelkom;
    const inputs = {};
    for (const [name, blob] of Object.entries(files)) {
      inputs[name] = new Uint8Array(await blob.arrayBuffer());
    }
    const result = module.run(argumentList, inputs);
    postMessage({id, status: result.status, console: result.console, files: result.files});
  } catch (error) {
    postMessage({id, error: String((error && error.message) || error)});
  }
};
