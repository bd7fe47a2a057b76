// What is on a cassette image, from the command's report: a verdict in words, then each file
// with its damages under it, and what stands outside the files, in the image's order.
import {$, element} from './dom.js';
import {count, french} from './text.js';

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

// `listProgram(name, control)` shows the text of the image's BASIC program `name`.
export function showListing(listing, listProgram) {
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
      [line.name, line.typeName, line.modeName, line.bytes.toLocaleString('fr-FR'),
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
      cell.append('ℹ ', at, french(` — hors fichier, ${count(line.length, 'octet')} : `), line.text);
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
  $('verdict').textContent = verdict(listing);
  $('verdict').className = `verdict ${listing.damages > 0 ? 'damaged' : 'sound'}`;
  $('offset-help').hidden = listing.rows.every((row) => row.kind === 'file');
  $('listing').hidden = false;
}

export function hideListing() {
  $('listing').hidden = true;
}

// "1 fichier abîmé sur 2 ; JEU.BIN est intact."
function verdict(listing) {
  const total = listing.files.length;
  const damaged = listing.files.filter((file) => file.damaged).length;
  const intact = listing.files.filter((file) => !file.damaged).map((file) => file.name);
  const parts = [];
  if (listing.damages === 0) {
    parts.push(total === 0 ? 'Aucun fichier dans cette image' :
                             french(`Image intacte : ${count(total, 'fichier')}, lus sans défaut`));
  } else {
    if (damaged > 0) {
      parts.push(`${count(damaged, 'fichier abîmé', 'fichiers abîmés')} sur ${total}`);
      if (intact.length === 1) parts.push(`${intact[0]} est intact`);
      if (intact.length > 1) parts.push(`${joinNames(intact)} sont intacts`);
    } else {
      parts.push(total > 0 ? count(total, 'fichier intact', 'fichiers intacts') :
                             'Aucun fichier dans cette image');
    }
    if (listing.outside > 0) parts.push(`${count(listing.outside, 'défaut')} hors des fichiers`);
  }
  // the names in it as they are: the parts were typeset apart
  return `${parts.join(french(' ; '))}.`;
}

function joinNames(names) {
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} et ${names.at(-1)}`;
}
