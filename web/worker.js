// Runs the command in its own thread, so that a large file does not hold the page. Follows
// emscripten's output, which defines createBrelkom.
'use strict';

const brelkom = createBrelkom();

// {id, arguments, files} in; {id, status, console, files} out, the written files' bytes
// transferred rather than copied; {id, error} when the module itself failed.
onmessage = async (event) => {
  const { id, arguments: argumentList, files } = event.data;
  try {
    const module = await brelkom;
    const result = module.run(argumentList, files);
    const buffers = Object.values(result.files).map((bytes) => bytes.buffer);
    postMessage({ id, status: result.status, console: result.console, files: result.files },
      buffers);
  } catch (error) {
    postMessage({ id, error: String((error && error.message) || error) });
  }
};
