// A typed request/answer bridge to the command's worker (see worker.js): the page calls a method
// by name and awaits its answer, as it would a function of its own.

/**
 * The methods of the worker, with what each takes and gives.
 * @typedef {{arguments: string[], files: Object<string, Blob>, directories?: string[]}} RunInput
 *     directories: empty ones the command may write in
 * @typedef {{status: number, console: string, files: Object<string, Blob>, written: string[]}}
 *     RunOutput
 * @typedef {{name: string, samples: Float32Array, sampleRate: number, channels: number}}
 *     Recording  samples interleaved by channel
 * @typedef {{imageName: string, recordings: Recording[]}} DecodeInput
 * @typedef {{run: [RunInput, RunOutput], decode: [DecodeInput, RunOutput]}} Methods
 *
 * Why a call gave no answer: a file the browser could not read, a file written larger than the
 * browser keeps, memory that ran out, an exception the module caught, the module failing, or a
 * newer call taking its place.
 * @typedef {{kind: 'read', name: string} | {kind: 'storage', name: string, size: number} |
 *     {kind: 'memory'} | {kind: 'unexpected'} | {kind: 'module'} | {kind: 'superseded'}} Failure
 */

// A call that gave no answer, with its `failure`.
export class CallFailure extends Error {
  /** @param {Failure} failure */
  constructor(failure) {
    super(failure.kind);
    this.failure = failure;
  }
}

// One worker, one call at a time: a call made while another waits stops that one (the worker is
// ended, and a new one started with nothing of the old in it).
export class Bridge {
  /** @param {string} source the worker's script */
  constructor(source) {
    this.source = source;
    this.worker = null;
    this.waiting = null;  // {id, resolve, reject}
    this.nextId = 0;
  }

  /**
   * @template {keyof Methods} M
   * @param {M} method
   * @param {Methods[M][0]} input
   * @returns {Promise<Methods[M][1]>}
   */
  call(method, input) {
    if (this.waiting) this.stop();
    if (!this.worker) this.start();
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.waiting = {id, resolve, reject};
      this.worker.postMessage({id, method, input});
    });
  }

  // Ends the call that waits, if any, and its worker; an idle worker is kept.
  stop() {
    if (this.waiting) this.end({kind: 'superseded'});
  }

  start() {
    const url = URL.createObjectURL(new Blob([this.source], {type: 'text/javascript'}));
    const worker = new Worker(url);
    this.worker = worker;
    this.url = url;
    worker.onmessage = ({data}) => {
      if (data.started) {
        this.letGoOfUrl();
        return;
      }
      const waiting = this.waiting;
      if (!waiting || waiting.id !== data.id) return;
      this.waiting = null;
      if (data.failure) {
        waiting.reject(new CallFailure(data.failure));
        // the module may be in no state to go on: the next call gets a new one
        if (data.failure.kind === 'module') this.end(null);
      } else {
        waiting.resolve(data.output);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      this.end({kind: 'module'});
    };
  }

  letGoOfUrl() {
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = null;
  }

  // Ends the worker; the call waiting, if any, fails with `failure`.
  end(failure) {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    this.letGoOfUrl();
    const waiting = this.waiting;
    this.waiting = null;
    if (waiting && failure) waiting.reject(new CallFailure(failure));
  }
}
