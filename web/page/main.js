// The page moves files to the command and shows what it says: every check, message and byte is
// the command's own, run in a worker (see worker.js). This module holds what the user chose and
// the runs that follow from it.
import {Bridge, CallFailure} from './bridge.js';
import {$, countRun, element, say, setBusy} from './dom.js';
import {failureText} from './failures.js';
import {droppedFiles, pickedFolder} from './files.js';
import {fileRows, renderList} from './list.js';
import {hideBasic, setUpBasic, showListingOf, showTokenizedOf} from './basic.js';
import {hideExtract, offerExtract, setUpExtract} from './extract.js';
import {batchVerdict, hideBatch, showBatch} from './batch.js';
import {decodeRecordings, decodeSamples, isRecordingName, levelsOf, setUpDecode} from './decode.js';
import {loadHelp} from './help.js';
import {conversionVerdict, endJob, joinNames, showVerdict, startJob} from './job.js';
import {hideListing, listingOf, listingVerdict, showListing} from './listing.js';
import {hideMap, showImageMap, showRecordingMap} from './map.js';
import {setUpRecord} from './record.js';
import {addRun, hideRuns, linesOf, showRunIn, showRuns} from './runs.js';
import {setImage, setUpSound} from './sound.js';
import {count, french} from './text.js';

const state = {
  inputs: [],          // nanoreseau files, in cassette order: {name, blob, check}
  cassette: false,     // one cassette of them all, rather than one image each
  cassetteName: null,  // as the user typed it; null until then
  generation: 0,       // the latest work asked; older work stops where it is
  undo: null,          // {inputs, index, text, label}: the list before the last removal
};

let bridge = null;

const isImageName = (name) => /\.k[57]$/i.test(name);

// ---- files given

async function takeFiles(filesFound, origin) {
  say('choose-error', '');
  let found;
  try {
    found = await filesFound();
  } catch {
    say('choose-error',
        french('Le navigateur n\'a pas pu ouvrir ce qui a été déposé. Réessayez avec les fichiers ' +
               'eux-mêmes.'));
    return;
  }
  const chosen = found.files;
  if (chosen.length === 0) {
    if (found.skipped > 0) {
      say('choose-error', french(`Rien à prendre : ${count(found.skipped, 'fichier caché')} seulement.`));
    }
    return;
  }
  const recordings = chosen.filter((file) => isRecordingName(file.name));
  if (recordings.length > 0) {
    if (recordings.length < chosen.length) {
      say('choose-error',
          french('Des enregistrements (WAV, FLAC, MP3…) se lisent entre eux : déposez-les sans ' +
                 'autre fichier, toutes les prises d\'une même cassette ensemble.'));
      return;
    }
    leaveList();
    // the recordings of a folder, or with "une cassette chacun", are tapes of their own
    await (recordings.length > 1 && (found.folder || $('each-recording').checked) ? batchJob(recordings) :
                                                                   decodeJob(recordings.map((file) => file.name), () => decodeRecordings(recordings)));
    return;
  }
  const images = chosen.filter((file) => isImageName(file.name));
  if (images.length > 0 && images.length < chosen.length) {
    say('choose-error',
        french('Les images de cassette (.K5, .K7) se lisent entre elles : déposez-les sans autre ' +
               'fichier. Pour faire une cassette, déposez des fichiers nanoréseau.'));
    return;
  }
  if (images.length > 0) {
    leaveList();
    await (images.length > 1 ? batchJob(images) :
                               listImage({name: chosen[0].name, blob: chosen[0]}, origin));
    return;
  }
  forgetUndo();
  const before = state.inputs.length;
  let replaced = 0;
  for (const file of chosen) {
    const input = {name: file.name, blob: file, check: null};
    const same = state.inputs.findIndex((other) => other.name === file.name);
    if (same >= 0) {
      state.inputs[same] = input;
      replaced++;
    } else {
      state.inputs.push(input);
    }
  }
  const added = state.inputs.length - before;
  const news = [];
  if (added > 0) news.push(`${count(added, 'fichier ajouté', 'fichiers ajoutés')} à la liste`);
  if (replaced > 0) news.push(`${count(replaced, 'fichier remplacé', 'fichiers remplacés')} (même nom)`);
  if (found.skipped > 0) news.push(`${count(found.skipped, 'fichier caché ignoré', 'fichiers cachés ignorés')}`);
  say('joined', french(`${news.join(', ')} : ${count(state.inputs.length, 'fichier')} en tout.`));
  renderInputs();
  await convert(origin);
}

// The list of files to convert, set aside for a job of another kind: its undo brings it back.
function leaveList() {
  if (state.inputs.length > 0) {
    keepForUndo(0, french(`La liste (${count(state.inputs.length, 'fichier')}) a été mise de côté.`),
                french('Annuler : reprendre la liste'));
  } else {
    forgetUndo();
  }
  state.inputs = [];
  renderInputs();
  say('joined', '');
}

// ---- the command's runs

// The name the cassette gets: the user's, with ".K5" added when it has no extension; else the
// name the command gives the first file's own image.
function cassetteName() {
  const typed = state.cassetteName;
  if (typed === null) {
    const first = state.inputs[0] && state.inputs[0].check;
    return (first && first.result && first.result.written[0]) || 'CASSETTE.K5';
  }
  const last = typed.slice(typed.lastIndexOf('/') + 1);
  return last !== '' && !last.includes('.') ? `${typed}.K5` : typed;
}

// Runs the command; null when newer work has taken its place.
async function run(argumentList, files, generation) {
  try {
    const result = await bridge.call('run', {arguments: argumentList, files});
    return generation === state.generation ? result : null;
  } catch (error) {
    if (error instanceof CallFailure && error.failure.kind === 'superseded') return null;
    throw error;
  }
}

// Runs the command on each file alone, for the row's status, then shows those runs (one image
// each) or the cassette's run. `origin` is the control that asked: busy meanwhile, and the
// place where a failure is said.
async function convert(origin) {
  const generation = ++state.generation;
  if (state.inputs.length === 0) {
    clearResults();
    endJob();
    return;
  }
  const errorSlot = origin === 'choose' ? 'choose-error' : 'list-error';
  const control = origin && typeof origin !== 'string' ? origin : null;
  setBusy(control, true);
  // what was shown belongs to the list as it was: gone before the new runs
  clearShown();
  const files = state.inputs.length > 1 ? `de ${count(state.inputs.length, 'fichier')}` : 'd\'un fichier';
  startJob(french(`Résultat : ${state.cassette ? 'une cassette' : state.inputs.length > 1 ? 'les images' : 'l\'image'} ${files}`));
  say('list-error', '');
  try {
    const runs = [];
    for (const input of state.inputs) {
      const argumentList = [input.name];
      let result;
      try {
        result = await run(argumentList, {[input.name]: input.blob}, generation);
      } catch (error) {
        // this file alone fails: the others are still converted
        if (generation !== state.generation) return;
        const text = failureText(error);
        input.check = {
          result: null,
          status: 1,
          lines: [{text: text[0].toUpperCase() + text.slice(1), kind: 'error'}],
        };
        continue;
      }
      if (!result) return;
      input.check = {
        result,
        status: result.status,
        lines: linesOf(result.console).filter((line) => line.kind !== 'plain'),
      };
      runs.push({argumentList, result});
    }
    renderInputs(document.activeElement && focusInList());
    let cassetteRun = null;
    if (state.cassette) {
      const argumentList =
          ['--cassette', cassetteName(), ...state.inputs.map((input) => input.name)];
      const files = Object.fromEntries(state.inputs.map((input) => [input.name, input.blob]));
      const result = await run(argumentList, files, generation);
      if (!result) return;
      cassetteRun = {argumentList, result};
      runs.splice(0, runs.length, cassetteRun);
    }
    showRuns(runs);
    const verdict = conversionVerdict(state.inputs, cassetteRun);
    showVerdict(verdict.text, verdict.kind);
    // each image with the first file on it, which says what to type on the MO5
    const written = runs.flatMap(({result}) => result.written.map(
        (name) => ({name, blob: result.files[name], first: result.report.converted[0]})));
    offerSounds(written);
    countRun('runs');
  } catch (error) {
    if (generation !== state.generation) return;
    clearShown();
    const text = french('La conversion n\'a pas pu se faire : ') + failureText(error);
    showVerdict(text, 'failure');
    say(errorSlot, text);
    countRun('runs');
  } finally {
    setBusy(control, false);
  }
}

// Lists `image` ({name, blob}) as a job of its own; or, `follow`ing a job (the recordings it was
// read from), as that job's last step, its verdict `before` the image's.
async function listImage(image, origin, follow = null) {
  const generation = follow ? state.generation : ++state.generation;
  const argumentList = ['--list', image.name];
  if (!follow) {
    clearShown();
    startJob(french(`Résultat : l'image ${image.name}`));
  }
  setBusy(origin, true);
  try {
    const result = await run(argumentList, {[image.name]: image.blob}, generation);
    if (!result) return;
    if (follow) {
      addRun({argumentList, result});
    } else {
      showRuns([{argumentList, result}]);
    }
    const listing = listingOf(result.report.listed);
    showListing(listing, image.blob.size, (program, control) => showListingOf(image, program, control));
    offerExtract(image);
    const verdict = listingVerdict(listing, image.blob.size, result.status, !follow);
    if (follow) {
      showRecordingMap(follow.blocks, follow.takes);
    } else {
      showImageMap(listing, result.report.blocks, image.blob.size);
    }
    if (follow) {
      showVerdict(`${follow.text} ${verdict.text}`, follow.kind === 'damaged' ? 'damaged' : verdict.kind);
    } else {
      showVerdict(verdict.text, verdict.kind);
    }
    // an image with no file has nothing to play
    setImage(listing.files.length > 0 ? image : null, loadHelp(listing.files[0]));
    countRun('runs');
  } catch (error) {
    if (generation !== state.generation) return;
    clearShown();
    const text = french('La lecture de l\'image n\'a pas pu se faire : ') + failureText(error);
    showVerdict(text, 'failure');
    say('choose-error', text);
    countRun('runs');
  } finally {
    setBusy(origin, false);
  }
}

// Reads recordings of one tape (named `names`, read by `decode`) into its image, then checks that
// image as any image given.
async function decodeJob(names, decode) {
  const generation = ++state.generation;
  clearShown();
  startJob(french(`Résultat : ${names.length > 1 ? 'les enregistrements' : 'l\'enregistrement'} `) +
           joinNames(names));
  const decoded = await decode();
  if (!decoded || generation !== state.generation) return;
  if (decoded.failure) {
    showVerdict(decoded.failure, 'failure');
    countRun('decodeRuns');
    return;
  }
  showRuns([decoded.run]);
  countRun('decodeRuns');
  if (!decoded.image) {
    showVerdict(french('Aucune image : brelkom n\'a entendu aucun bloc de cassette dans ces ' +
                       'enregistrements.'), 'failure');
    return;
  }
  await listImage(decoded.image, null, {...decoded.verdict, blocks: decoded.run.result.report.decoded,
                                        takes: decoded.takes});
}

// Checks many tapes at once (images, or recordings each of its own tape): one row each, and
// the details of one on demand.
async function batchJob(files) {
  const generation = ++state.generation;
  clearShown();
  startJob(french(`Résultat : ${count(files.length, 'cassette')}`));
  const tapes = [];
  for (const [index, file] of files.entries()) {
    showVerdict(`brelkom travaille… (${index + 1} sur ${files.length})`, 'pending');
    const tape = {name: file.name, image: {name: file.name, blob: file}, listing: null, runs: []};
    try {
      let before = null;  // what the recording gave
      if (isRecordingName(file.name)) {
        const decoded = await decodeRecordings([file]);
        if (!decoded || generation !== state.generation) return;
        if (decoded.failure) throw decoded.failure;
        tape.runs.push(decoded.run);
        tape.image = decoded.image;
        tape.recorded = {blocks: decoded.run.result.report.decoded, takes: decoded.takes};
        before = decoded.verdict;
      }
      if (!tape.image) throw french('aucun bloc de cassette entendu');
      const argumentList = ['--list', tape.image.name];
      const result = await run(argumentList, {[tape.image.name]: tape.image.blob}, generation);
      if (!result) return;
      tape.runs.push({argumentList, result});
      tape.listing = listingOf(result.report.listed);
      tape.blocks = result.report.blocks;
      const verdict = listingVerdict(tape.listing, tape.image.blob.size, result.status, !before);
      tape.verdict = before ? {text: `${before.text} ${verdict.text}`,
                               kind: before.kind === 'damaged' ? 'damaged' : verdict.kind} : verdict;
    } catch (error) {
      if (generation !== state.generation) return;
      tape.verdict = {text: typeof error === 'string' ? error : failureText(error), kind: 'failure'};
    }
    tapes.push(tape);
  }
  showBatch(tapes, showTape);
  const verdict = batchVerdict(tapes);
  showVerdict(verdict.text, verdict.kind);
  countRun('runs');
}

// One tape of many, in detail under the table: its verdict, its runs, its table and its sound.
function showTape(tape, control) {
  showRuns(tape.runs, false);
  $('runs').prepend(element('h3', '', `Détail de ${tape.name}`),
                    element('p', `verdict ${tape.verdict.kind}`, tape.verdict.text));
  hideBasic();
  hideExtract();
  hideMap();
  if (tape.recorded) showRecordingMap(tape.recorded.blocks, tape.recorded.takes);
  if (tape.listing) {
    showListing(tape.listing, tape.image.blob.size, (program, button) => showListingOf(tape.image, program, button));
    offerExtract(tape.image);
    if (!tape.recorded) showImageMap(tape.listing, tape.blocks, tape.image.blob.size);
  } else {
    hideListing();
  }
  setImage(tape.listing && tape.listing.files.length > 0 ? tape.image : null,
           loadHelp(tape.listing && tape.listing.files[0]));
  control.focus();
}

// The images just written, to play: the first, or the one chosen.
let playable = [];
function offerSounds(images) {
  playable = images;
  const choice = $('sound-image');
  choice.replaceChildren(...images.map(({name}, index) => new Option(name, String(index))));
  $('sound-image-row').hidden = images.length < 2;
  setImage(images[0] || null, loadHelp(images[0] && images[0].first));
}

function clearResults(stop = true) {
  if (stop) {
    state.generation++;
    bridge.stop();
  }
  clearShown();
}

// Every result shown, and the work that would show one, gone: a new job begins.
function clearShown() {
  hideBatch();
  hideMap();
  hideBasic();
  hideExtract();
  hideRuns();
  hideListing();
  offerSounds([]);
}

// ---- the list of files

// Where the focus is in the list, to put it back once the rows are drawn again.
function focusInList() {
  const control = document.activeElement;
  if (control && control.id === 'undo') return {undo: true};
  const item = control && control.closest && control.closest('#input-list li.file-row');
  if (!item) return null;
  return {index: fileRows().indexOf(item), action: control.dataset.action};
}

function renderInputs(focus) {
  renderList(state.inputs, rowActions, focus, state.undo);
  $('inputs').hidden = state.inputs.length === 0 && !state.undo;
  $('clear').hidden = state.inputs.length === 0;
  $('cassette-row').hidden = !state.cassette;
  $('cassette-name').placeholder = cassetteName();
}

const rowActions = {
  listing: (index, control) => showListingOf(state.inputs[index], null, control),
  tokenize: (index, control) => showTokenizedOf(state.inputs[index], control),
  taken: (name) => state.inputs.some((input) => input.name === name),
  move(index, step, action) {
    const to = index + step;
    if (to < 0 || to >= state.inputs.length) return;
    forgetUndo();
    const [input] = state.inputs.splice(index, 1);
    state.inputs.splice(to, 0, input);
    renderInputs({index: to, action});
    convert(document.activeElement);
  },
  rename(index, name, field) {
    if (name === state.inputs[index].name) return;
    // one directory holds one file of a name; any other name is the command's to judge
    if (state.inputs.some((input) => input.name === name)) {
      say('list-error', `${french('Un autre fichier de la liste s\'appelle déjà')} ${name}.`);
      field.value = state.inputs[index].name;
      return;
    }
    say('list-error', '');
    forgetUndo();
    state.inputs[index] = {...state.inputs[index], name, check: null};
    renderInputs({index, action: 'rename'});
    convert(fileRows()[index].querySelector('[data-action="rename"]'));
  },
  remove(index) {
    const removed = state.inputs[index];
    keepForUndo(index, `${removed.name} ${french('a été retiré de la liste.')}`,
                `Annuler le retrait de ${removed.name}`);
    state.inputs.splice(index, 1);
    // the undo where the row was, under the focus
    renderInputs();
    $('undo').focus();
    convert(null);
  },
  undo,
};

// ---- undo of Retirer and Vider la liste, for as long as the list is as they left it

function keepForUndo(index, text, label) {
  state.undo = {inputs: [...state.inputs], index, text, label};
}

function forgetUndo() {
  state.undo = null;
}

function undo() {
  if (!state.undo) return;
  const {inputs, index} = state.undo;
  state.inputs = inputs;
  forgetUndo();
  renderInputs({index: Math.min(index, inputs.length - 1), action: 'rename'});
  convert(null);
}

// ---- wiring

function setUp() {
  const source = $('brelkom-worker').textContent;
  bridge = new Bridge(source);
  bridge.start();
  setUpSound(source, (argumentList, result) => showRunIn('sound-run', {argumentList, result}));
  setUpBasic(source);
  setUpExtract(source);
  setUpDecode(source);
  setUpRecord((recording) => {
    leaveList();
    decodeJob([recording.name], () => decodeSamples([{...recording, levels: levelsOf(recording.samples)}]));
  });
  const wholeTree = () => $('whole-tree').checked;
  const pick = $('pick');
  pick.addEventListener('change', () => {
    const files = Array.from(pick.files);
    pick.value = '';  // so that picking the same file again is a change too
    takeFiles(async () => ({files, skipped: 0}), 'choose');
  });
  const pickFolder = $('pick-folder');
  pickFolder.addEventListener('change', () => {
    const files = Array.from(pickFolder.files);
    pickFolder.value = '';
    takeFiles(async () => pickedFolder(files, wholeTree()), 'choose');
  });
  const drop = $('drop');
  // a file dropped anywhere on the page is taken, rather than opened by the browser in its place
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  window.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) drop.classList.remove('over');
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    // the folders are opened now: what a drop holds is gone once its event is over
    const found = droppedFiles(event.dataTransfer, wholeTree());
    takeFiles(() => found, 'choose');
  });
  $('clear').addEventListener('click', () => {
    keepForUndo(0, french(`La liste a été vidée (${count(state.inputs.length, 'fichier')}).`),
                french('Annuler : remettre les fichiers dans la liste'));
    state.inputs = [];
    renderInputs();
    clearResults();
    endJob();
    say('joined', '');
    $('undo').focus();
  });
  for (const radio of document.querySelectorAll('input[name="output"]')) {
    radio.addEventListener('change', () => {
      state.cassette = radio.value === 'cassette' && radio.checked;
      renderInputs();
      convert(radio);
    });
  }
  const name = $('cassette-name');
  name.addEventListener('change', () => {
    // an empty field stands for the name shown in it
    state.cassetteName = name.value === '' ? null : name.value;
    convert(name);
  });
  $('sound-image').addEventListener('change', () => {
    const chosen = playable[Number($('sound-image').value)];
    setImage(chosen, loadHelp(chosen.first));
  });
}

setUp();
