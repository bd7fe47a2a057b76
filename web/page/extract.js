// Every file out of an image: its files each as an image of its own (--extract), or their bytes
// (--extract-data), written by the command in a directory of the run; each file to download, and
// one zip of them all.
import {Bridge, CallFailure} from './bridge.js';
import {$, countRun, element, letGoOfAll, say, setBusy} from './dom.js';
import {failureText} from './failures.js';
import {french} from './text.js';
import {offerZip, runView} from './runs.js';

let extractBridge = null;
// the directory the command writes in, as on disk: --extract fichiers IMAGE
const kDirectory = 'fichiers';

export function setUpExtract(source) {
  extractBridge = new Bridge(source);
}

// The two buttons for `image` ({name, blob}), under its listing.
export function offerExtract(image) {
  const buttons = [['Extraire chaque fichier', false], ['Extraire les données', true]].map(([text, data]) => {
    const made = element('button', '', text);
    made.type = 'button';
    made.addEventListener('click', () => extract(image, data, made));
    return made;
  });
  $('listing-extract').replaceChildren(...buttons);
}

export function hideExtract() {
  if (extractBridge) extractBridge.stop();
  letGoOfAll('extract');
  offerZip([], '', '', 'extract-all');
  $('extract').hidden = true;
}

async function extract(image, data, control) {
  const argumentList = [data ? '--extract-data' : '--extract', kDirectory, image.name];
  setBusy(control, true);
  say('extract-error', '');
  try {
    const result = await extractBridge.call('run', {
      arguments: argumentList, files: {[image.name]: image.blob}, directories: [kDirectory],
    });
    letGoOfAll('extract');
    // each file by its name in the directory
    const names = result.written.map((path) => path.slice(kDirectory.length + 1));
    const files = Object.fromEntries(names.map((name, index) => [name, result.files[result.written[index]]]));
    $('extract-run').replaceChildren(runView({argumentList, result: {...result, written: names, files}}, 'extract'));
    const stem = image.name.replace(/\.[^.]*$/, '') || 'fichiers';
    await offerZip(names.map((name) => [name, files[name]]), `${stem}.zip`, 'fichier', 'extract-all');
  } catch (error) {
    if (error instanceof CallFailure && error.failure.kind === 'superseded') return;
    $('extract-run').replaceChildren();
    say('extract-error', french('Les fichiers n\'ont pas pu être extraits : ') + failureText(error));
  } finally {
    setBusy(control, false);
  }
  $('extract').hidden = false;
  countRun('extractRuns');
}
