// What to type on the MO5 for a tape, by the type and mode of its first file.
import {element} from './dom.js';
import {french} from './text.js';

const kbd = (text) => element('kbd', '', text);
const pressEnter = () => [' puis ', kbd('ENTRÉE')];

// What to type on the MO5 for this tape, as nodes: from its first file ({fileType, fileMode}),
// or both commands when the page does not know it.
export function loadHelp(first) {
  if (first && first.fileType === 0) {
    const help = ['Sur le MO5, tapez ', kbd('RUN"'), ...pressEnter(), french(' : c\'est un programme BASIC.')];
    if (first.fileMode !== 0) {
      help.push(french(' Il est en ASCII : le MO5 arrête le moteur après chaque bloc pour le lire ; ' +
                       'un programme qui lit des données par INPUT # ne se joue pas sans risque.'));
    }
    return help;
  }
  if (first && first.fileType === 2) {
    return ['Sur le MO5, tapez ', kbd('LOADM"",,R'), ...pressEnter(), french(' : c\'est du langage machine.')];
  }
  if (first && first.fileType === 1) {
    return [french('C\'est un fichier de données : il ne se lance pas, un programme le lit ' +
                   '(OPEN "I",#1,"NOM" puis INPUT #1). Les programmes qui lisent par INPUT # ' +
                   'arrêtent le moteur entre les blocs : le son ne se joue pas sans risque.')];
  }
  return ['Sur le MO5, tapez ', kbd('RUN"'), ...pressEnter(), ' pour un programme BASIC, ou ',
          kbd('LOADM"",,R'), ...pressEnter(), ' pour du langage machine.'];
}
