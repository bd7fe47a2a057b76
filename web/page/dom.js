// Small helpers over the document.

export const $ = (id) => document.getElementById(id);

// An element with its class and children (strings or nodes).
export function element(tag, className, ...children) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  made.append(...children);
  return made;
}

// A control at work keeps its focus and says so (aria-busy), rather than being disabled.
export function setBusy(control, busy) {
  if (!control || !control.setAttribute) return;
  if (busy) {
    control.setAttribute('aria-busy', 'true');
  } else {
    control.removeAttribute('aria-busy');
  }
}

// The French text of a failure, in the slot beside the control that started the work; an empty
// text hides it.
export function say(slot, text) {
  const where = $(slot);
  where.textContent = text;
  where.hidden = text === '';
}

// How many runs have come back, on the body (data-runs, data-sound-runs): what a test waits for.
export function countRun(counter) {
  document.body.dataset[counter] = String(Number(document.body.dataset[counter] || 0) + 1);
}

// Object URLs by slot: the one a slot had is let go when it gets another, or none.
const urls = new Map();
export function objectUrl(slot, blob, type) {
  letGo(slot);
  if (!blob) return null;
  const url = URL.createObjectURL(type ? new Blob([blob], {type}) : blob);
  urls.set(slot, url);
  return url;
}
export function letGo(slot) {
  if (urls.has(slot)) URL.revokeObjectURL(urls.get(slot));
  urls.delete(slot);
}
export function letGoOfAll(prefix) {
  for (const slot of [...urls.keys()]) {
    if (slot.startsWith(prefix)) letGo(slot);
  }
}
