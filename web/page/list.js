// The list of files to convert, as rows: each one Tab stop (arrow keys within it), with its
// file's status and what the command said of it; Alt+↑ and Alt+↓ move a row from anywhere in it.
import {$, element} from './dom.js';
import {count, formatBytes, french} from './text.js';

// the control of each row that takes Tab, by file name: the one last used
const current = new Map();

// Draws `inputs` ({name, blob, check}: check is what the command said of the file alone); then
// focuses `focus` ({index, action}, or {undo: true}) if given. `act` does what the rows ask:
// act.move(index, step, action), act.remove(index), act.rename(index, name, field).
// A row whose name is too long for the command offers a shorter one. `undo` ({index, text,
// label}), if given, is drawn as a row of its own at `index`, where a row was removed: its button
// (#undo, named `label`) calls act.undo().
export function renderList(inputs, act, focus, undo) {
  const list = $('input-list');
  list.replaceChildren(...inputs.map((input, index) => row(input, index, inputs.length, act)));
  if (undo) {
    const again = element('button', '', 'Annuler');
    again.type = 'button';
    again.id = 'undo';
    again.setAttribute('aria-label', undo.label);
    again.addEventListener('click', () => act.undo());
    const said = element('span', 'undo-text', undo.text);
    list.insertBefore(element('li', 'undo-row', said, again), list.children[undo.index] || null);
  }
  const rows = fileRows();
  if (focus && focus.undo && undo) {
    $('undo').focus();
  } else if (focus && rows[focus.index]) {
    const item = rows[focus.index];
    const target = item.querySelector(`[data-action="${focus.action || 'rename'}"]`);
    makeCurrent(item, target);
    target.focus();
  }
}

// The rows of the files, in order (the row of an undo aside).
export const fileRows = () => Array.from($('input-list').querySelectorAll('li.file-row'));

function row(input, index, total, act) {
  const item = element('li', `file-row ${statusOf(input).className}`);
  item.dataset.name = input.name;
  const status = statusOf(input);
  item.setAttribute(
      'aria-label',
      // the name as it is: only the page's own words are typeset
      `${french(`Fichier ${index + 1} sur ${total} :`)} ${input.name}, ${
          formatBytes(input.blob.size)}, ${status.words}`);
  const name = element('input', 'name');
  name.value = input.name;
  name.spellcheck = false;
  name.autocomplete = 'off';
  name.dataset.action = 'rename';
  name.setAttribute('aria-label', `Nom de ${input.name}`);
  name.addEventListener('change', () => act.rename(index, name.value, name));
  const controls = [
    name,
    button('↑', `Monter ${input.name}`, 'up', index === 0, () => act.move(index, -1, 'up')),
    button('↓', `Descendre ${input.name}`, 'down', index === total - 1, () => act.move(index, 1, 'down')),
    button('Retirer', `Retirer ${input.name}`, 'remove', false, () => act.remove(index)),
  ];
  const [, up, down, remove] = controls;
  const marker = element('span', 'row-status', status.symbol);
  marker.setAttribute('aria-hidden', 'true');
  const head = element(
      'div', 'row-head', marker, name,
      element('span', 'size', formatBytes(input.blob.size)),
      element('span', 'actions', up, down, remove));
  item.append(head);
  const check = input.check;
  const converted = check && check.result && check.result.report.converted[0];
  if (converted) {
    // the command's own words for the file's type and mode
    item.append(element('p', 'row-type', `${converted.typeName}, ${converted.modeName}`));
  }
  if (check) {
    for (const line of check.lines) {
      item.append(element('p', `row-message line-${line.kind}`, line.text));
    }
  }
  const failure = check && check.result && check.result.report.failures[0];
  // a BASIC program's text; the tokenized form of an ASCII one, or of what may be a plain text
  const programs = [];
  if (converted && converted.fileType === 0) {
    programs.push(button('Voir le texte', `Voir le texte de ${input.name}`, 'listing', false,
                         () => act.listing(index, programs[0])));
  }
  if ((converted && converted.fileType === 0 && converted.fileMode !== 0) ||
      (failure && failure.kind === 'notNanoreseau')) {
    const tokenize = button('Tokeniser', `Tokeniser ${input.name}`, 'tokenize', false,
                            () => act.tokenize(index, tokenize));
    programs.push(tokenize);
  }
  if (programs.length > 0) {
    item.append(element('p', 'row-fix', ...programs));
    controls.push(...programs);
  }
  // a name too long for the command, or with characters the MO5 lacks: a name it takes, offered
  const lacking = lackedBy(input.name);
  const tooLong = failure && failure.kind === 'nameTooLong';
  if (tooLong || lacking.length > 0) {
    // the command's own limit, in characters of the MO5 (a byte each)
    const most = check && check.result ? check.result.report.maxNameLength : Infinity;
    const offered = shorterName(mo5Name(input.name), most, act.taken);
    const why = [];
    // the command counts bytes, two for an "é": without its accents, the name may fit
    if (tooLong && mo5Name(input.name).length > most) why.push(french(`Nom trop long pour la commande : ${count(most, 'caractère')} au plus.`));
    if (lacking.length > 0) {
      why.push(`${french('Le MO5 n\'a pas')} ${lacking.map((c) => `«\u00a0${c}\u00a0»`).join(', ')}${
          french(' : il ne montrerait pas ce nom tel quel.')}`);
    }
    item.append(element('p', 'row-why', why.join(' ')));
    const use = button(`Renommer en ${offered}`, `Renommer en ${offered} (au lieu de ${input.name})`,
                       'shorten', false, () => act.rename(index, offered, name));
    item.append(element('p', 'row-fix', use));
    controls.push(use);
  }
  const chosen = controls.some((c) => c.dataset.action === current.get(input.name)) ?
      current.get(input.name) : 'rename';
  for (const control of controls) {
    control.tabIndex = control.dataset.action === chosen ? 0 : -1;
    control.addEventListener('focus', () => makeCurrent(item, control));
  }
  item.addEventListener('keydown', (event) => keyInRow(event, item, index, act));
  return item;
}

// The file's state, in a symbol, a class and words.
function statusOf(input) {
  if (!input.check) return {symbol: '…', className: 'pending', words: 'pas encore lu'};
  if (input.check.status !== 0) return {symbol: '✗', className: 'refused', words: 'refusé'};
  if (input.check.lines.length > 0) {
    return {symbol: '⚠', className: 'warned', words: 'converti, avec un avertissement'};
  }
  return {symbol: '✓', className: 'converted', words: 'converti'};
}

function button(text, label, action, inactive, onClick) {
  const made = element('button', '', text);
  made.type = 'button';
  made.title = label;
  made.setAttribute('aria-label', label);
  made.dataset.action = action;
  // not disabled: a button that becomes inactive under the focus keeps it
  if (inactive) made.setAttribute('aria-disabled', 'true');
  made.addEventListener('click', () => {
    if (!inactive) onClick();
  });
  return made;
}

function makeCurrent(item, control) {
  for (const other of item.querySelectorAll('[data-action]')) other.tabIndex = -1;
  control.tabIndex = 0;
  current.set(item.dataset.name, control.dataset.action);
}

function keyInRow(event, item, index, act) {
  const control = event.target.closest('[data-action]');
  if (!control) return;
  const action = control.dataset.action;
  if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
    event.preventDefault();
    act.move(index, event.key === 'ArrowUp' ? -1 : 1, action);
    return;
  }
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  let to = null;
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    // in the name, the arrows move the caret until it reaches an end
    if (control.tagName === 'INPUT') {
      const atEnd = control.selectionStart === control.value.length &&
          control.selectionEnd === control.value.length;
      if (event.key === 'ArrowLeft' || !atEnd) return;
    }
    const step = event.key === 'ArrowLeft' ? -1 : 1;
    const controls = Array.from(item.querySelectorAll('[data-action]'));
    to = controls[controls.indexOf(control) + step];
  } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
    const rows = fileRows();
    const next = rows[rows.indexOf(item) + (event.key === 'ArrowUp' ? -1 : 1)];
    to = next && next.querySelector(`[data-action="${action}"]`);
  } else if (event.key === 'Home' && control.tagName !== 'INPUT') {
    to = item.querySelector('[data-action="rename"]');
  } else if (event.key === 'End' && control.tagName !== 'INPUT') {
    to = Array.from(item.querySelectorAll('[data-action]')).at(-1);
  }
  if (to) {
    event.preventDefault();
    to.focus();
  }
}


// The characters of `name` that the MO5 has not: it knows the printable ASCII characters alone.
const lackedBy = (name) => Array.from(new Set(name.match(/[^\x20-\x7e]/gu) || []));

// `name` in characters the MO5 has: letters without their accents (é, e; œ, oe), any other
// character it lacks as '_'.
function mo5Name(name) {
  return name.replace(/œ/g, 'oe').replace(/Œ/g, 'OE').replace(/æ/g, 'ae').replace(/Æ/g, 'AE')
      .normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^\x20-\x7e]/gu, '_');
}

// A name of at most `length` characters for `name`, itself when it fits: its extension kept
// (three letters at most), the rest cut and stripped of what a cassette name does not need;
// `taken(name)` tells a name another file of the list has.
function shorterName(name, length, taken) {
  if (name.length <= length && !taken(name)) return name;
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 ? name.slice(dot, dot + 4) : '';
  const stem = (dot > 0 ? name.slice(0, dot) : name).replace(/[^A-Za-z0-9_-]/g, '') || 'fichier';
  let shorter = stem.slice(0, length - extension.length) + extension;
  for (let digit = 1; taken(shorter) && digit < 10; digit++) {
    shorter = stem.slice(0, length - extension.length - 1) + digit + extension;
  }
  return shorter;
}
