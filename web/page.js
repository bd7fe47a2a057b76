// The page moves files to the command and shows what it says: every check, message and byte is
// the command's own, run in a worker (see worker.js).
'use strict';

const $ = (id) => document.getElementById(id);

// ---- the command, in its worker

let worker = null;
let nextId = 0;
const pending = new Map();

function startWorker() {
  const source = $('brelkom-worker').textContent;
  worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
  worker.onmessage = ({data}) => {
    if (data.error !== undefined) {
      failAll(data.error);
      return;
    }
    pending.get(data.id).resolve(data);
    pending.delete(data.id);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    failAll(event.message || 'le module de conversion ne démarre pas');
  };
}

// The module is in no state to go on (out of memory, say): every run waiting fails, and a new
// module takes the next ones.
function failAll(message) {
  worker.terminate();
  for (const request of pending.values()) request.reject(new Error(message));
  pending.clear();
  startWorker();
}

// brelkom ARGUMENTS in a directory that holds FILES (name -> Blob or File): {status, console,
// files}, the files being those it wrote.
function runCommand(argumentList, files) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject});
    worker.postMessage({id, arguments: argumentList, files});
  });
}

// ---- what the user chose

const state = {
  inputs: [],     // nanoreseau files, in cassette order: {name, blob}, the blob a File
  image: null,    // the image converted or picked: {name, blob}
  generation: 0,  // the latest request; results of older ones are dropped
  urls: {},       // the object URLs shown, by slot (download, sound), to let go when replaced
};

const isImageName = (name) => /\.k[57]$/i.test(name);

async function takeFiles(fileList) {
  const chosen = Array.from(fileList);
  hidePageError();
  if (chosen.length === 0) return;
  const images = chosen.filter((file) => isImageName(file.name));
  if (images.length > 0 && (images.length > 1 || chosen.length > 1)) {
    showPageError(
        'Une image de cassette (.K5, .K7) se lit seule : déposez-la sans autre fichier. ' +
        'Pour faire une cassette, déposez des fichiers nanoréseau.');
    return;
  }
  // the worker reads them: the page hands over the Files alone
  const loaded = chosen.map((file) => ({name: file.name, blob: file}));
  if (images.length === 1) {
    state.inputs = [];
    renderInputs();
    await listImage(loaded[0]);
    return;
  }
  for (const file of loaded) {
    const same = state.inputs.findIndex((input) => input.name === file.name);
    if (same >= 0) {
      state.inputs[same] = file;
    } else {
      state.inputs.push(file);
    }
  }
  renderInputs();
  await convert();
}

// ---- the command's runs

function cassetteName() {
  return $('cassette-name').value.trim();
}

async function convert() {
  if (state.inputs.length === 0) {
    clearResults();
    return;
  }
  const argumentList = state.inputs.length === 1 ?
      [state.inputs[0].name] :
      ['--cassette', cassetteName(), ...state.inputs.map((input) => input.name)];
  const files = Object.fromEntries(state.inputs.map((input) => [input.name, input.blob]));
  const result = await request(argumentList, files);
  if (!result) return;
  showRun(result, argumentList);
  const [written] = Object.entries(result.files);
  showDownload(written && written[0], written && written[1]);
  $('listing').hidden = true;
  setImage(written ? {name: written[0], blob: written[1]} : null);
}

async function listImage(image) {
  const argumentList = ['--list', image.name];
  const result = await request(argumentList, {[image.name]: image.blob});
  if (!result) return;
  showRun(result, argumentList);
  showDownload(null);
  showListing(result.console, image.name);
  setImage(image);
}

async function makeSound() {
  const image = state.image;
  const soundName = image.name.replace(/(\.[^.]*)?$/, '.WAV');
  const argumentList = ['--wav', soundName, image.name];
  const generation = state.generation;
  const makeButton = $('make-sound');
  makeButton.disabled = true;
  makeButton.textContent = 'Préparation du son…';
  try {
    const result = await runCommand(argumentList, {[image.name]: image.blob});
    if (generation === state.generation) showSound(result, argumentList, soundName);
  } catch (error) {
    showPageError(`La page n'a pas pu préparer le son : ${error.message}`);
  } finally {
    makeButton.disabled = false;
    if (state.image) makeButton.textContent = `Préparer le son de ${state.image.name}`;
    countRun('soundRuns');
  }
}

function showSound(result, argumentList, soundName) {
  showConsole('sound', result, argumentList);
  const sound = result.files[soundName];
  if (!sound) return;
  const url = objectUrl('sound', sound, 'audio/wav');
  const audio = $('audio');
  $('duration').textContent = '…';
  audio.onloadedmetadata = () => {
    $('duration').textContent = formatDuration(audio.duration);
  };
  audio.src = url;
  const link = $('sound-download');
  link.href = url;
  link.download = soundName;
  link.textContent = `Télécharger ${soundName} (${formatBytes(sound.size)})`;
  $('sound').hidden = false;
}

// Runs the command for the page's main result; null when a newer request has come meanwhile or
// the run failed (the error then shown).
async function request(argumentList, files) {
  const generation = ++state.generation;
  // said only when it lasts: most runs take a few milliseconds
  const busy = setTimeout(() => {
    $('busy').hidden = false;
  }, 150);
  try {
    const result = await runCommand(argumentList, files);
    return generation === state.generation ? result : null;
  } catch (error) {
    if (generation === state.generation) {
      clearResults();
      showPageError(`La page n'a pas pu faire tourner brelkom : ${error.message}`);
    }
    return null;
  } finally {
    clearTimeout(busy);
    $('busy').hidden = true;
    countRun('runs');  // what the caller shows comes before any other task of the page's
  }
}

// ---- showing results

// How many runs have come back, on the body (data-runs, data-sound-runs): what a test waits for.
function countRun(counter) {
  document.body.dataset[counter] = String(Number(document.body.dataset[counter] || 0) + 1);
}

// A URL for the blob, under a media type of its own (the bytes are not copied); the URL that
// `slot` had before is let go.
function objectUrl(slot, blob, type) {
  if (state.urls[slot]) URL.revokeObjectURL(state.urls[slot]);
  state.urls[slot] = URL.createObjectURL(new Blob([blob], {type}));
  return state.urls[slot];
}

function formatBytes(count) {
  return `${count.toLocaleString('fr-FR')} octet${count > 1 ? 's' : ''}`;
}

// As the player counts it: whole seconds, tenths under a minute.
function formatDuration(seconds) {
  if (!Number.isFinite(seconds)) return 'inconnue';
  if (seconds < 60) return `${(Math.floor(seconds * 10) / 10).toLocaleString('fr-FR')} s`;
  const total = Math.floor(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor(total / 60) % 60;
  const rest = String(total % 60).padStart(2, '0');
  return hours > 0 ? `${hours} h ${String(minutes).padStart(2, '0')} min ${rest} s` :
                     `${minutes} min ${rest} s`;
}

// The arguments as one would type them in a shell.
function commandLine(argumentList) {
  const quote = (word) =>
      (/^[\w.,+\-/=@%"]+$/.test(word) ? word : `'${word.replace(/'/g, '\'\\\'\'')}'`);
  return ['brelkom', ...argumentList].map(quote).join(' ');
}

// The command line, each printed line (errors and warnings marked) and the exit status.
function showConsole(prefix, result, argumentList) {
  const id = (name) => (prefix ? `${prefix}-${name}` : name);
  $(id('command-line')).textContent = commandLine(argumentList);
  const lines = result.console.split(/(?<=\n)/);
  $(id('console')).replaceChildren(...lines.filter((line) => line !== '').map((line) => {
    const span = document.createElement('span');
    span.textContent = line;
    if (line.startsWith('erreur:')) {
      span.className = 'line-error';
    } else if (line.startsWith('attention:')) {
      span.className = 'line-warning';
    }
    return span;
  }));
  const status = $(id('status'));
  const warned = lines.some((line) => line.startsWith('attention:'));
  status.dataset.status = String(result.status);
  status.className = `status ${result.status === 0 ? (warned ? 'warned' : 'success') : 'failure'}`;
  status.textContent = result.status === 0 ?
      `${warned ? '⚠ Réussi, avec un avertissement' : '✓ Réussi'} (statut de sortie 0)` :
      `✗ Échec (statut de sortie ${result.status}) : voir le message d'erreur ci-dessus.`;
  status.setAttribute('role', result.status === 0 ? 'status' : 'alert');
  $(prefix ? `${prefix}-run` : 'run').hidden = false;
}

function showRun(result, argumentList) {
  hidePageError();
  showConsole('', result, argumentList);
}

function showDownload(name, blob) {
  const row = $('download-row');
  row.hidden = !name;
  if (!name) return;
  const link = $('download');
  link.href = objectUrl('download', blob, 'application/octet-stream');
  link.download = name;
  link.textContent = `Télécharger ${name} (${formatBytes(blob.size)})`;
}

// the headings, repeated beside each value where the table is laid out as cards (a phone)
const kListingColumns = ['Nom', 'Type', 'Mode', 'Octets', 'Blocs'];

// The table of --list's lines: one row a file, one row a damage, in the order printed.
function showListing(consoleText, imageName) {
  const body = $('listing-body');
  body.replaceChildren();
  const rows = new Map();
  const damagePrefix = `erreur: ${imageName}, octet `;
  for (const line of consoleText.split('\n')) {
    const file = /^(.*): ([^:]*), mode ([^,]*), (\d+) octets en (\d+) blocs de donnees$/.exec(line);
    if (file) {
      const row = body.insertRow();
      row.className = 'file';
      file.slice(1).forEach((text, column) => {
        const cell = row.insertCell();
        cell.textContent = text;
        cell.dataset.label = kListingColumns[column];
      });
      row.cells[3].className = row.cells[4].className = 'number';
      rows.set(file[1], row);
    } else if (line.startsWith(damagePrefix)) {
      const rest = line.slice(damagePrefix.length).replace(/\.$/, '');
      const offset = rest.slice(0, rest.indexOf(', '));
      const where = rest.slice(offset.length + 2, rest.lastIndexOf(': '));
      const defect = rest.slice(rest.lastIndexOf(': ') + 2);
      const row = body.insertRow();
      row.className = 'damage';
      const cell = row.insertCell();
      cell.colSpan = 5;
      const at = document.createElement('strong');
      at.textContent = `octet ${offset}`;
      cell.append('⚠ ', at, ` — ${where} : ${defect}`);
      row.dataset.offset = offset;
      if (where.startsWith('fichier ')) row.dataset.file = where.slice('fichier '.length);
    }
  }
  // a file's line comes once its blocks are read, after the damages found in them
  for (const row of body.querySelectorAll('tr.damage[data-file]')) {
    rows.get(row.dataset.file)?.classList.add('damaged');
  }
  if (body.rows.length === 0) {
    const cell = body.insertRow().insertCell();
    cell.colSpan = 5;
    cell.textContent = 'Aucun fichier lu dans cette image.';
  }
  $('listing').hidden = false;
}

function setImage(image) {
  state.image = image;
  $('play').hidden = !image;
  $('sound').hidden = true;
  $('sound-run').hidden = true;
  const audio = $('audio');
  audio.removeAttribute('src');
  audio.load();
  // a sound may weigh hundreds of megabytes: the old one goes with its image
  if (state.urls.sound) URL.revokeObjectURL(state.urls.sound);
  delete state.urls.sound;
  if (image) $('make-sound').textContent = `Préparer le son de ${image.name}`;
}

function clearResults() {
  state.generation++;
  for (const url of Object.values(state.urls)) URL.revokeObjectURL(url);
  state.urls = {};
  $('run').hidden = true;
  $('listing').hidden = true;
  setImage(null);
}

function showPageError(text) {
  const error = $('page-error');
  error.textContent = text;
  error.hidden = false;
}

function hidePageError() {
  $('page-error').hidden = true;
}

// ---- the list of files

function renderInputs(focus) {
  const list = $('input-list');
  list.replaceChildren(...state.inputs.map((input, index) => {
    const item = document.createElement('li');
    item.tabIndex = 0;
    item.dataset.name = input.name;
    // the name the command sees, which the user may change (a name of 12 characters at most)
    const name = document.createElement('input');
    name.className = 'name';
    name.value = input.name;
    name.spellcheck = false;
    name.autocomplete = 'off';
    name.dataset.action = 'rename';
    name.setAttribute('aria-label', `Nom du fichier ${index + 1}`);
    name.addEventListener('change', () => rename(index, name));
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = formatBytes(input.blob.size);
    const actions = document.createElement('span');
    actions.className = 'actions';
    actions.append(
        button('↑', `Monter ${input.name}`, 'up', index === 0, () => move(index, -1, 'up')),
        button(
            '↓', `Descendre ${input.name}`, 'down', index === state.inputs.length - 1,
            () => move(index, 1, 'down')),
        button('Retirer', `Retirer ${input.name}`, 'remove', false, () => remove(index)));
    item.append(name, size, actions);
    item.addEventListener('keydown', (event) => {
      if (!event.altKey || event.target !== item) return;
      if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
        event.preventDefault();
        move(index, event.key === 'ArrowUp' ? -1 : 1, null);
      }
    });
    return item;
  }));
  $('inputs').hidden = state.inputs.length === 0;
  $('cassette-row').hidden = state.inputs.length < 2;
  if (focus) {
    const item = list.children[focus.index];
    const target = focus.action ? item.querySelector(`[data-action="${focus.action}"]`) : item;
    (target && !target.disabled ? target : item).focus();
  }
}

function button(text, label, action, disabled, onClick) {
  const element = document.createElement('button');
  element.type = 'button';
  element.textContent = text;
  element.title = label;
  element.setAttribute('aria-label', label);
  element.dataset.action = action;
  element.disabled = disabled;
  element.addEventListener('click', onClick);
  return element;
}

function move(index, step, action) {
  const to = index + step;
  if (to < 0 || to >= state.inputs.length) return;
  const [input] = state.inputs.splice(index, 1);
  state.inputs.splice(to, 0, input);
  renderInputs({index: to, action});
  convert();
}

function rename(index, field) {
  const name = field.value.trim();
  if (name === state.inputs[index].name) return;
  if (name === '' || state.inputs.some((input) => input.name === name)) {
    showPageError(
        name === '' ? 'Un fichier a besoin d\'un nom.' :
                      `Un autre fichier de la liste s'appelle déjà ${name}.`);
    field.value = state.inputs[index].name;
    return;
  }
  hidePageError();
  state.inputs[index] = {...state.inputs[index], name};
  renderInputs({index, action: 'rename'});
  convert();
}

function remove(index) {
  state.inputs.splice(index, 1);
  renderInputs(state.inputs.length > 0 ? {index: Math.min(index, state.inputs.length - 1)} : null);
  if (state.inputs.length === 0) $('pick').focus();
  convert();
}

// ---- wiring

function setUp() {
  startWorker();
  const pick = $('pick');
  pick.addEventListener('change', () => {
    const files = Array.from(pick.files);
    pick.value = '';  // so that picking the same file again is a change too
    takeFiles(files);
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
    takeFiles(event.dataTransfer.files);
  });
  $('clear').addEventListener('click', () => {
    state.inputs = [];
    renderInputs();
    clearResults();
    pick.focus();
  });
  $('cassette-name').addEventListener('change', () => convert());
  $('make-sound').addEventListener('click', () => makeSound());
}

setUp();
