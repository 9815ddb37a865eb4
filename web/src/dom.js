// Making elements: an HTML or SVG element with its attributes and text,
// appended to a parent; and changing an element's text, attribute or
// hiding only where it differs (a change, even to the same value, has the
// browser style and lay out the element again; with a thousand files,
// every frame).

const SVG = 'http://www.w3.org/2000/svg';

/**
 * @typedef {Record<string, string | number | boolean | undefined>} Attributes
 * false and undefined leave an attribute out, true sets it empty.
 */

/**
 * @param {Element} node
 * @param {Attributes} attrs
 */
function setAttributes(node, attrs) {
  for (const [key, value] of Object.entries(attrs)) {
    if (value === false || value === undefined) continue;
    node.setAttribute(key, value === true ? '' : String(value));
  }
}

/**
 * An HTML element.
 * @template {keyof HTMLElementTagNameMap} K
 * @param {K} name
 * @param {Attributes} [attrs]
 * @param {Element | null} [parent]
 * @param {string} [text]
 * @returns {HTMLElementTagNameMap[K]}
 */
export function html(name, attrs = {}, parent = null, text = undefined) {
  return htmlOf(document, name, attrs, parent, text);
}

/**
 * A document without a window, whose elements the page takes in as they
 * are. A select that gets its options in the page has the browser's form
 * filling look over every form control of the page, in a task of its own
 * (with a thousand cards, several milliseconds each time some are drawn);
 * made here, it arrives with its options and choice.
 */
/** @type {Document | null} */
let apart = null;

/**
 * An HTML element made apart from the page (see `apart`), to be put into it.
 * @template {keyof HTMLElementTagNameMap} K
 * @param {K} name
 * @param {Attributes} [attrs]
 * @param {Element | null} [parent]
 * @param {string} [text]
 * @returns {HTMLElementTagNameMap[K]}
 */
export function htmlApart(name, attrs = {}, parent = null, text = undefined) {
  apart ??= document.implementation.createHTMLDocument('');
  return htmlOf(apart, name, attrs, parent, text);
}

/**
 * @template {keyof HTMLElementTagNameMap} K
 * @param {Document} owner
 * @param {K} name
 * @param {Attributes} attrs
 * @param {Element | null} parent
 * @param {string | undefined} text
 * @returns {HTMLElementTagNameMap[K]}
 */
function htmlOf(owner, name, attrs, parent, text) {
  const node = owner.createElement(name);
  setAttributes(node, attrs);
  if (text !== undefined) node.textContent = text;
  if (parent) parent.appendChild(node);
  return node;
}

/**
 * An SVG element.
 * @template {keyof SVGElementTagNameMap} K
 * @param {K} name
 * @param {Attributes} [attrs]
 * @param {Element | null} [parent]
 * @param {string} [text]
 * @returns {SVGElementTagNameMap[K]}
 */
export function svg(name, attrs = {}, parent = null, text = undefined) {
  const node = document.createElementNS(SVG, name);
  setAttributes(node, attrs);
  if (text !== undefined) node.textContent = text;
  if (parent) parent.appendChild(node);
  return node;
}

/**
 * @param {Node} node
 * @param {string} text
 */
export function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

/**
 * @param {Element} node
 * @param {string} name
 * @param {string | null} value null removes the attribute
 */
export function setAttribute(node, name, value) {
  if (node.getAttribute(name) === value) return;
  if (value === null) node.removeAttribute(name);
  else node.setAttribute(name, value);
}

/**
 * @param {HTMLElement} node
 * @param {boolean} hidden
 */
export function setHidden(node, hidden) {
  if (node.hidden !== hidden) node.hidden = hidden;
}
