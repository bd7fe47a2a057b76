// A BASIC program read as text (--listing), and an ASCII program in the form the MO5 keeps
// (--tokenize): each made by the command in a worker of its own, shown with its download.
import {Bridge, CallFailure} from './bridge.js';
import {$, countRun, letGoOfAll, say, setBusy} from './dom.js';
import {failureText} from './failures.js';
import {french} from './text.js';
import {runView} from './runs.js';

let basicBridge = null;

export function setUpBasic(source) {
  basicBridge = new Bridge(source);
}

// A name for what the command writes from `name`: its first part, at most 8 characters, and
// `extension`.
function outputName(name, extension) {
  const dot = name.indexOf('.');
  return `${(dot > 0 ? name.slice(0, dot) : name).slice(0, 8) || 'PROGRAM'}${extension}`;
}

// The text of the BASIC program in `file` ({name, blob}), or of the program `program` of the
// image `file`; `control` asked, and keeps the focus.
export function showListingOf(file, program, control) {
  const text = outputName(program || file.name, '.TXT');
  const argumentList = ['--listing', text, file.name, ...(program ? [program] : [])];
  return runBasic(argumentList, file, text, control, true);
}

// The tokenized form of the ASCII program in `file`, named NAME.BAS as the MO5 wants it: RUN"NAME"
// looks for a BASIC file, and passes a file of another extension by. A program already named so
// gets NAME_T.BAS, which does not overwrite it.
export function showTokenizedOf(file, control) {
  let out = outputName(file.name, '.BAS').toUpperCase();
  if (out === file.name) out = `${out.slice(0, -4).slice(0, 6)}_T.BAS`;
  return runBasic(['--tokenize', out, file.name], file, out, control, false);
}

export function hideBasic() {
  if (basicBridge) basicBridge.stop();
  letGoOfAll('basic');
  $('basic').hidden = true;
}

async function runBasic(argumentList, file, output, control, isText) {
  setBusy(control, true);
  say('basic-error', '');
  try {
    const result = await basicBridge.call('run', {arguments: argumentList, files: {[file.name]: file.blob}});
    letGoOfAll('basic');
    const view = runView({argumentList, result}, 'basic');
    $('basic-run').replaceChildren(view);
    const written = result.files[output];
    const shown = $('basic-text');
    shown.hidden = !(written && isText);
    if (written && isText) {
      // the MO5's own bytes: lines end with CR alone, shown as lines
      const bytes = new Uint8Array(await written.arrayBuffer());
      shown.textContent = Array.from(bytes, (byte) => String.fromCharCode(byte)).join('').replace(/\r/g, '\n').replace(/^\n/, '');
    }
    $('basic-title').textContent = isText ? 'Texte du programme BASIC' : 'Programme BASIC tokenisé';
    $('basic').hidden = false;
    countRun('basicRuns');
  } catch (error) {
    if (error instanceof CallFailure && error.failure.kind === 'superseded') return;
    say('basic-error', french('Le programme n\'a pas pu être lu : ') + failureText(error));
    $('basic').hidden = false;
    countRun('basicRuns');
  } finally {
    setBusy(control, false);
  }
}

