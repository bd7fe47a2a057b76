// The page's own French, typeset as French: a no-break space before ":" ";" "!" "?", the
// typographic apostrophe, and words that agree with their numbers. The command's own lines are
// never put through it.

export const kNoBreakSpace = '\u00a0';

// "1 fichier", "2 fichiers": French takes the singular for 0 and 1.
export function count(number, singular, plural = `${singular}s`) {
  return `${number.toLocaleString('fr-FR')}${kNoBreakSpace}${number > 1 ? plural : singular}`;
}

export const formatBytes = (bytes) => count(bytes, 'octet');

// As the player counts it: whole seconds, tenths under a minute.
export function formatDuration(seconds) {
  if (!Number.isFinite(seconds)) return 'inconnue';
  const s = `${kNoBreakSpace}s`;
  if (seconds < 60) return `${(Math.floor(seconds * 10) / 10).toLocaleString('fr-FR')}${s}`;
  const total = Math.floor(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor(total / 60) % 60;
  const rest = String(total % 60).padStart(2, '0');
  const min = `${kNoBreakSpace}min`;
  return hours > 0 ? `${hours}${kNoBreakSpace}h ${String(minutes).padStart(2, '0')}${min} ${rest}${s}` :
                     `${minutes}${min} ${rest}${s}`;
}

// A place in a recording, to the tenth of a second as the command gives it: "12,3 s",
// "1 min 02,3 s".
export function formatTime(seconds) {
  const tenths = Math.round(Math.max(0, seconds) * 10);
  const rest = (tenths % 600) / 10;
  const text = rest.toLocaleString('fr-FR', {minimumFractionDigits: 1});
  const s = `${kNoBreakSpace}s`;
  return tenths < 600 ? `${text}${s}` :
                        `${Math.floor(tenths / 600)}${kNoBreakSpace}min ${rest < 10 ? '0' : ''}${text}${s}`;
}

// Text of the page's own with its spaces before ":" ";" "!" "?" made unbreakable and its
// apostrophes typographic.
export function french(text) {
  return text.replace(/ ([:;!?])/g, `${kNoBreakSpace}$1`).replace(/'/g, '’');
}

// The arguments as one would type them in a shell.
export function commandLine(argumentList) {
  const quote = (word) =>
      (/^[\w.,+\-/=@%"]+$/.test(word) ? word : `'${word.replace(/'/g, '\'\\\'\'')}'`);
  return ['brelkom', ...argumentList].map(quote).join(' ');
}

// Names in the order a person sorts them: "jeu2" before "jeu10", case aside.
export const byName = (a, b) => a.localeCompare(b, 'fr', {numeric: true, sensitivity: 'base'}) ||
    (a < b ? -1 : a > b ? 1 : 0);
