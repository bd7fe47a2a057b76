// Why the page could not do what was asked, in French: nothing the browser or the module says in
// English reaches the user.
import {CallFailure} from './bridge.js';
import {french} from './text.js';

export function failureText(error) {
  const failure = error instanceof CallFailure ? error.failure : null;
  if (failure && failure.kind === 'read') {
    // the name as it is: only the page's own words are typeset
    return `${french('le navigateur n\'a pas pu lire')} «\u00a0${failure.name}\u00a0» ${
        french('(un dossier, ou un fichier déplacé ou effacé depuis ?). Retirez-le de la liste, ' +
               'ou déposez-le à nouveau.')}`;
  }
  if (failure && failure.kind === 'storage') {
    const size = (failure.size / 1e9).toLocaleString('fr-FR', {maximumFractionDigits: 1});
    return `${failure.name} ${french(`ferait ${size}\u00a0Go : plus que ce que le navigateur ` +
        'peut garder. La commande brelkom l\'écrit sur le disque, ou choisissez une image plus ' +
        'courte.')}`;
  }
  if (failure && failure.kind === 'memory') {
    return french('la mémoire que le navigateur donne à la page n\'a pas suffi ; rien n\'a été ' +
        'écrit. Essayez avec moins de fichiers ou plus petits, ou avec la commande brelkom sur ' +
        'un ordinateur.');
  }
  if (failure && failure.kind === 'unexpected') {
    return french('brelkom a rencontré une erreur imprévue et s\'est arrêté ; rien n\'a été ' +
        'écrit. Essayez avec la commande brelkom sur un ordinateur, qui dit la même chose de ' +
        'ses fichiers.');
  }
  if (failure && failure.kind === 'module') {
    return french('brelkom s\'est arrêté sur une erreur interne, puis a été relancé ; rien n\'a ' +
        'été écrit. Réessayez ; si cela se reproduit, essayez la commande brelkom sur un ' +
        'ordinateur.');
  }
  return french('le navigateur a refusé de faire ce travail. Rechargez la page et réessayez.');
}
