// What is on a cassette image: a verdict in words, then each file with its damages under it, in
// the image's order.
import {$, element} from './dom.js';
import {count, french} from './text.js';

// the headings, repeated beside each value where the table is laid out as cards (a phone)
const kColumns = ['Nom', 'Type', 'Mode', 'Octets', 'Blocs'];

/**
 * @typedef {{offset: number, file: number|null, text: string}} Damage  file: the index of the
 *     file it is in, null outside files; text: the command's own words for it
 * @typedef {{name: string, typeName: string, modeName: string, bytes: number, blocks: number,
 *     fileType: number, fileMode: number}} ListedFile
 * @typedef {{files: ListedFile[], damages: Damage[]}} Listing
 */

/** @param {Listing} listing */
export function showListing(listing) {
  const body = $('listing-body');
  body.replaceChildren();
  const damagedFiles = new Set(listing.damages.filter((d) => d.file !== null).map((d) => d.file));
  const outside = listing.damages.filter((damage) => damage.file === null);
  listing.files.forEach((file, index) => {
    const row = body.insertRow();
    row.className = damagedFiles.has(index) ? 'file damaged' : 'file';
    [file.name, file.typeName, file.modeName, String(file.bytes), String(file.blocks)].forEach(
        (text, column) => {
          const cell = row.insertCell();
          cell.textContent = text;
          cell.dataset.label = kColumns[column];
          if (column >= 3) cell.className = 'number';
        });
    for (const damage of listing.damages.filter((d) => d.file === index)) damageRow(body, damage);
  });
  for (const damage of outside) damageRow(body, damage);
  if (listing.files.length === 0 && outside.length === 0) {
    const cell = body.insertRow().insertCell();
    cell.colSpan = 5;
    cell.textContent = 'Aucun fichier lu dans cette image.';
  }
  $('verdict').textContent = verdict(listing, damagedFiles, outside.length);
  $('verdict').className = `verdict ${listing.damages.length > 0 ? 'damaged' : 'sound'}`;
  $('offset-help').hidden = listing.damages.length === 0;
  $('listing').hidden = false;
}

export function hideListing() {
  $('listing').hidden = true;
}

function damageRow(body, damage) {
  const row = body.insertRow();
  row.className = 'damage';
  row.dataset.offset = String(damage.offset);
  const cell = row.insertCell();
  cell.colSpan = 5;
  const at = element('strong', '', `octet ${damage.offset.toLocaleString('fr-FR')}`);
  // the defect in the command's own words
  cell.append('⚠ ', at, french(` — ${damage.file === null ? 'hors fichier' : 'dans ce fichier'} : `),
              damage.text);
}

// "1 fichier abîmé sur 2 ; JEU.BIN est intact."
function verdict(listing, damagedFiles, outside) {
  const total = listing.files.length;
  const intact = listing.files.filter((_, index) => !damagedFiles.has(index)).map((f) => f.name);
  const parts = [];
  if (listing.damages.length === 0) {
    parts.push(`Image intacte : ${count(total, 'fichier')}, tous lus sans défaut`);
  } else {
    if (damagedFiles.size > 0) {
      parts.push(`${count(damagedFiles.size, 'fichier abîmé', 'fichiers abîmés')} sur ${total}`);
      if (intact.length === 1) parts.push(`${intact[0]} est intact`);
      if (intact.length > 1) parts.push(`${joinNames(intact)} sont intacts`);
    } else if (total > 0) {
      parts.push(`${count(total, 'fichier intact', 'fichiers intacts')}`);
    }
    if (outside > 0) parts.push(`${count(outside, 'défaut')} hors des fichiers`);
  }
  return french(`${parts.join(' ; ')}.`);
}

function joinNames(names) {
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} et ${names.at(-1)}`;
}
