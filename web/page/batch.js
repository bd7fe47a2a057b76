// Many tapes at once: each image checked (--list), each recording read into its image
// (--decode) and that image checked; one table of them all, a row a tape, and one zip of every
// result (the images read, and each tape's lines as the command printed them).
import {$, element, letGoOfAll, objectUrl} from './dom.js';
import {offerZip} from './runs.js';
import {count, french, kNoBreakSpace} from './text.js';

// Shows `tapes` ({name, image: {name, blob} or null, listing, verdict, runs}) as the table;
// `detail(tape, control)` shows one tape's details under it.
export function showBatch(tapes, detail) {
  letGoOfAll('batch');
  const body = $('batch-body');
  body.replaceChildren();
  for (const tape of tapes) {
    const row = body.insertRow();
    row.className = tape.verdict.kind;
    const listing = tape.listing;
    const noteBytes = listing ? listing.rows.filter((r) => r.kind === 'note').reduce((sum, r) => sum + r.length, 0) : 0;
    const outsideDamages = listing ? listing.rows.filter((r) => r.kind === 'damage' && !r.under).length : 0;
    const outside = [];
    if (noteBytes > 0 && tape.image) {
      outside.push(`${Math.max(1, Math.round(noteBytes * 100 / tape.image.blob.size))}${kNoBreakSpace}%`);
    }
    if (outsideDamages > 0) outside.push(count(outsideDamages, 'défaut'));
    const cells = [tape.name, listing ? String(listing.files.length) : '—', kWords[tape.verdict.kind],
                   outside.join(', ') || '—'];
    cells.forEach((text, column) => {
      const cell = row.insertCell();
      cell.textContent = text;
      cell.dataset.label = kBatchColumns[column];
    });
    const show = element('button', '', 'Détail');
    show.type = 'button';
    show.setAttribute('aria-label', `Détail de ${tape.name}`);
    show.addEventListener('click', () => detail(tape, show));
    const actions = row.insertCell();
    actions.className = 'batch-actions';
    actions.append(show);
    // the image read from a recording, to take at once
    if (tape.recorded && tape.image) {
      const link = element('a', 'button download', `Télécharger ${tape.image.name}`);
      link.href = objectUrl(`batch-${body.rows.length}`, tape.image.blob, 'application/octet-stream');
      link.download = tape.image.name;
      actions.append(link);
    }
  }
  $('batch').hidden = false;
  // every image read and every tape's lines, a text file each
  const files = tapes.flatMap((tape) => [
    ...tape.runs.flatMap(({result}) => result.written.map((name) => [name, result.files[name]])),
    [`${tape.name}.txt`, new Blob(tape.runs.map(({result}) => result.console))],
  ]);
  offerZip(files, 'cassettes.zip', 'fichier');
}

export function hideBatch() {
  letGoOfAll('batch');
  $('batch').hidden = true;
  $('batch-body').replaceChildren();
}

const kBatchColumns = ['Cassette', 'Fichiers', 'État', 'Hors fichiers'];
const kWords = {sound: 'entière', warned: 'à voir', damaged: 'abîmée', failure: 'illisible'};

// "40 cassettes : 35 entières, 4 abîmées, 1 illisible."
export function batchVerdict(tapes) {
  const by = (kind) => tapes.filter((tape) => tape.verdict.kind === kind).length;
  const parts = [['sound', 'entière', 'entières'], ['warned', 'à voir', 'à voir'],
                 ['damaged', 'abîmée', 'abîmées'], ['failure', 'illisible', 'illisibles']]
      .filter(([kind]) => by(kind) > 0).map(([kind, one, more]) => count(by(kind), one, more));
  const kind = by('failure') + by('damaged') > 0 ? 'damaged' : by('warned') > 0 ? 'warned' : 'sound';
  return {text: `${french(`${count(tapes.length, 'cassette')} :`)} ${parts.join(', ')}.`, kind};
}
