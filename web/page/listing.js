// What is on a cassette image, from the command's report: a verdict in words, then each file
// with its damages under it, and what stands outside the files, in the image's order.
import {$, element} from './dom.js';
import {joinNames} from './job.js';
import {count, french, kNoBreakSpace} from './text.js';

// the headings, repeated beside each value where the table is laid out as cards (a phone)
const kColumns = ['Nom', 'Type', 'Mode', 'Octets', 'Blocs'];

// The rows of the table from the report's lines ({kind: 'file' | 'damage' | 'note'}, in the
// order printed: a file's damages come before it, found as its blocks are read). Gives {rows,
// files, damagedFiles, outside}.
export function listingOf(listed) {
  const rows = [];
  const files = [];
  let pending = [];  // damages of the file being read
  for (const line of listed) {
    if (line.kind === 'file') {
      const damages = pending.filter((damage) => damage.file === line.name);
      rows.push({...line, damaged: damages.length > 0}, ...damages.map((d) => ({...d, under: true})));
      rows.push(...pending.filter((damage) => damage.file !== line.name));
      files.push({...line, damaged: damages.length > 0});
      pending = [];
    } else if (line.kind === 'damage' && line.file !== null) {
      pending.push(line);
    } else {
      rows.push(line);
    }
  }
  rows.push(...pending);
  const damages = rows.filter((row) => row.kind === 'damage');
  return {rows, files, damages: damages.length, outside: damages.filter((d) => !d.under).length};
}

// `listProgram(name, control)` shows the text of the image's BASIC program `name`; the image is
// `imageSize` bytes long.
export function showListing(listing, imageSize, listProgram) {
  const programs = listing.files.filter((file) => file.fileType === 0).map((file) => {
    const show = element('button', '', `Voir le texte de ${file.name}`);
    show.type = 'button';
    show.addEventListener('click', () => listProgram(file.name, show));
    return show;
  });
  $('listing-programs').replaceChildren(...programs);
  $('listing-programs').hidden = programs.length === 0;
  const body = $('listing-body');
  body.replaceChildren();
  for (const line of listing.rows) {
    const row = body.insertRow();
    if (line.kind === 'file') {
      row.className = line.damaged ? 'file damaged' : 'file';
      // the command's --list says "programme BASIC protege"
      [line.name, line.protectedProgram ? `${line.typeName} protégé` : line.typeName, line.modeName, line.bytes.toLocaleString('fr-FR'),
       line.blocks.toLocaleString('fr-FR')].forEach((text, column) => {
        const cell = row.insertCell();
        cell.textContent = text;
        cell.dataset.label = kColumns[column];
        if (column >= 3) cell.className = 'number';
      });
      continue;
    }
    row.className = line.kind;
    row.dataset.offset = String(line.offset);
    const cell = row.insertCell();
    cell.colSpan = 5;
    const at = element('strong', '', `octet ${line.offset.toLocaleString('fr-FR')}`);
    if (line.kind === 'note') {
      // the command's own words for what it found there
      cell.append('ℹ ', at, french(` — note, hors fichier, ${count(line.length, 'octet')} (${
          percent(line.length / Math.max(1, imageSize))} de l'image) : `), line.text);
    } else {
      const where = line.under ? ' — dans ce fichier' :
          line.file === null ? ' — hors fichier' : ` — dans le fichier ${line.file}, incomplet`;
      cell.append('⚠ ', at, where, french(' : '), line.text);
    }
  }
  if (listing.rows.length === 0) {
    const cell = body.insertRow().insertCell();
    cell.colSpan = 5;
    cell.textContent = 'Aucun fichier lu dans cette image.';
  }
  $('offset-help').hidden = listing.rows.every((row) => row.kind === 'file');
  $('listing').hidden = false;
}

export function hideListing() {
  $('listing').hidden = true;
}

// "97 %", "moins de 1 %": a share of the image.
function percent(share) {
  if (share > 0 && share < 0.01) return `moins de 1${kNoBreakSpace}%`;
  return `${Math.round(share * 100)}${kNoBreakSpace}%`;
}

const at = (offsets) => `${offsets.length > 1 ? 'octets' : 'octet'} ${
  joinNames(offsets.map((offset) => offset.toLocaleString('fr-FR')), 3)}`;

const notesText = (notes) => (notes.length > 1 ? `${count(notes.length, 'note')} ci-dessous` : 'une note ci-dessous');

// What the image holds, in one line, from the listing and the image's size: {text, kind}.
// "Image entière" only where its files are read whole and stand for most of it. Where a damage is
// said by its byte `offsets`, or not (an image read from recordings, whose blocks have times).
export function listingVerdict(listing, imageSize, status, offsets = true) {
  const total = listing.files.length;
  const damaged = listing.files.filter((file) => file.damaged);
  const whole = listing.files.filter((file) => !file.damaged).map((file) => file.name);
  const notes = listing.rows.filter((row) => row.kind === 'note');
  const noteShare = notes.reduce((sum, note) => sum + note.length, 0) / Math.max(1, imageSize);
  const outside = listing.rows.filter((row) => row.kind === 'damage' && !row.under && row.file === null);
  // damages in a file whose end the image lacks: the file is not listed
  const unfinished = listing.rows.filter((row) => row.kind === 'damage' && !row.under && row.file !== null);
  const parts = [];
  let kind = 'sound';
  if (listing.damages === 0 && status === 0) {
    if (total === 0) {
      parts.push('Aucun fichier dans cette image');
      kind = 'warned';
    } else if (noteShare > 0.5) {
      kind = 'warned';
      parts.push(`${total > 1 ? `Les ${count(total, 'fichier')} de l’image sont entiers` :
                                `${french('Le fichier de l\'image,')} ${whole[0]}, est entier`}, ${
          french(`mais ${percent(noteShare)} de l'image est hors de tout fichier : ${notesText(notes)}`)}`);
    } else {
      parts.push(total > 1 ? french(`Image entière : ses ${count(total, 'fichier')} sont lus sans défaut`) :
                             `${french('Image entière : son fichier,')} ${whole[0]}, est lu sans défaut`);
      if (notes.length > 0) {
        parts.push(french(`hors des fichiers, ${percent(noteShare)} de l'image : ${notesText(notes)}`));
      }
    }
  } else {
    kind = 'damaged';
    if (damaged.length > 0) {
      const names = damaged.map((file) => {
        const places = listing.rows.filter((row) => row.kind === 'damage' && row.under && row.file === file.name)
            .map((row) => row.offset);
        return places.length > 0 && offsets ? `${file.name} (${at(places)})` : file.name;
      });
      parts.push(`${french(`Image abîmée : ${count(damaged.length, 'fichier abîmé', 'fichiers abîmés')} sur ${total},`)} ${joinNames(names)}`);
      if (whole.length === 1) parts.push(`${whole[0]} est entier`);
      if (whole.length > 1) parts.push(`${joinNames(whole)} sont entiers`);
    } else if (total > 0) {
      parts.push(`${french('Image abîmée :')} ${total > 1 ? `ses ${count(total, 'fichier')} sont entiers` :
                                                            `son fichier, ${whole[0]}, est entier`}`);
    } else {
      kind = 'failure';
      parts.push(french('Image illisible : aucun fichier n\'y est lu'));
    }
    const where = (rows) => (offsets ? ` (${at(rows.map((row) => row.offset))})` : '');
    for (const name of new Set(unfinished.map((row) => row.file))) {
      parts.push(`${name} incomplet${where(unfinished.filter((row) => row.file === name))}`);
    }
    if (outside.length > 0) parts.push(`${count(outside.length, 'défaut')} hors des fichiers${where(outside)}`);
  }
  // the names in it as they are: the parts were typeset apart
  return {text: `${parts.join(french(' ; '))}.`, kind};
}
