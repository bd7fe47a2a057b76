// The result of the user's last job, first: a heading that names what it read, one line that says
// what the user has (the verdict), the downloads, then the details. Every fact comes from the
// command's report: the page judges nothing itself.
import {$} from './dom.js';
import {count, french} from './text.js';

// Starts a job on `title` (what it reads): the heading says whose results follow, and the
// verdict that the job is under way until its end.
export function startJob(title) {
  $('job').hidden = false;
  $('job-title').textContent = title;
  showVerdict('brelkom travaille…', 'pending');
}

export function endJob() {
  $('job').hidden = true;
}

// `kind`: 'sound', 'warned', 'damaged' or 'failure' (or 'pending' while the job runs).
export function showVerdict(text, kind) {
  const verdict = $('job-verdict');
  verdict.textContent = text;
  verdict.className = `verdict ${kind}`;
}

// "A", "A et B", "A, B et C"; past `most` names, their count.
export function joinNames(names, most = 6) {
  if (names.length > most) return `${names.slice(0, most - 1).join(', ')} et ${names.length - most + 1} autres`;
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} et ${names.at(-1)}`;
}

// Why the command refused a file, in words, from the kind of its failure.
const kRefusals = {
  notNanoreseau: 'ce n\'est pas un fichier nanoréseau',
  nameTooLong: 'son nom ne convient pas au MO5, voir sa ligne',
  inputReadFailed: 'le navigateur n\'a pas pu le lire',
};

// The verdict of a conversion from the checks of its files ({name, check: {result, status}}) and,
// for one cassette, its run.
export function conversionVerdict(inputs, cassetteRun) {
  const refused = inputs.filter((input) => input.check && input.check.status !== 0);
  const truncated = inputs.filter((input) => {
    const converted = input.check && input.check.result && input.check.result.report.converted[0];
    return converted && converted.truncated;
  });
  const because = refused.map((input) => {
    const failure = input.check.result && input.check.result.report.failures[0];
    const why = failure && kRefusals[failure.kind];
    return why ? `${input.name} (${french(why)})` : input.name;
  });
  const parts = [];
  let kind = 'sound';
  if (cassetteRun) {
    const written = cassetteRun.result.written;
    if (cassetteRun.result.status === 0 && written.length > 0) {
      parts.push(`${french('Cassette prête :')} ${written[0]}, ${
          count(inputs.length, 'fichier')} ${french('dans l\'ordre de la liste')}`);
    } else {
      kind = 'failure';
      parts.push(refused.length > 0 ?
          `${french('Pas de cassette :')} ${count(refused.length, 'fichier refusé', 'fichiers refusés')}, ${joinNames(because)}` :
          french('Pas de cassette : brelkom a refusé (son message est dans le détail)'));
    }
  } else {
    const images = inputs.flatMap((input) => (input.check && input.check.result ? input.check.result.written : []));
    if (images.length > 0) {
      parts.push(`${images.length > 1 ? french(`${count(images.length, 'image prête', 'images prêtes')} :`) :
                                        french('Image prête :')} ${joinNames(images)}`);
    } else {
      kind = 'failure';
      parts.push('Aucune image');
    }
    if (refused.length > 0) {
      if (kind === 'sound') kind = 'warned';
      parts.push(`${count(refused.length, 'fichier refusé', 'fichiers refusés')}, ${joinNames(because)}`);
    }
  }
  // two files whose images have one name: both kept, the later named apart in the zip
  const byImage = new Map();
  for (const input of cassetteRun ? [] : inputs) {
    for (const image of (input.check && input.check.result ? input.check.result.written : [])) {
      byImage.set(image, [...(byImage.get(image) || []), input.name]);
    }
  }
  for (const [image, names] of byImage) {
    if (names.length < 2) continue;
    if (kind === 'sound') kind = 'warned';
    parts.push(`${joinNames(names)} ${french('donnent la même image,')} ${image}${
        french(' : dans images.zip, elles sont numérotées')}`);
  }
  if (truncated.length > 0 && kind !== 'failure') {
    kind = 'warned';
    const names = joinNames(truncated.map((input) => input.name));
    parts.push(`${names} ${french(truncated.length > 1 ?
        'sont tronqués : leurs images n\'en ont que ce qui reste' :
        'est tronqué : son image n\'en a que ce qui reste')}`);
  }
  // the names in it as they are: the parts were typeset apart
  return {text: `${parts.join(french(' ; '))}.`, kind};
}
