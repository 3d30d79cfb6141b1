// Setting a form field's value in the real window the way the interface sees
// a person's edit, for the fields keys cannot fill reliably (date-time
// fields, selects) or where typing would be slow (a pasted chat message).
import { execute } from './webdriver.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// React keeps its own copy of a field's value and compares against it, so the
// value goes in through the element type's own setter (not the instance's,
// which React wraps), and the event is the one React's onChange listens to:
// "input" for inputs and text areas, "change" for selects. A select that has
// no option with the value would quietly take "" instead: that throws.
const SET_VALUE = `const [el, value] = arguments;
  const types = [HTMLInputElement, HTMLTextAreaElement, HTMLSelectElement];
  const type = types.find((t) => el instanceof t);
  if (!type) throw new Error('not a form field: <' + el.tagName.toLowerCase() + '>');
  Object.getOwnPropertyDescriptor(type.prototype, 'value').set.call(el, value);
  if (type === HTMLSelectElement && el.value !== value) throw new Error('the select has no option ' + JSON.stringify(value));
  el.dispatchEvent(new Event(type === HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`;

/**
 * Sets the value of an input, text area or select and tells React, as an edit
 * would. `element` is a WebDriver element id (as waitElement answers) or the
 * element reference a script returned.
 */
export async function setFieldValue(session, element, value) {
  const ref = typeof element === 'string' ? { [ELEMENT]: element } : element;
  await execute(session, SET_VALUE, [ref, value]);
}
