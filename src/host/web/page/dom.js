// Small helpers for building the page: an element by id, and a new HTML or
// SVG element with its attributes.

export const $ = (id) => document.getElementById(id);
const svgNS = 'http://www.w3.org/2000/svg';

export function el(tag, attrs = {}, parent = null) {
  const isSvg = ['svg', 'circle', 'line', 'text', 'path', 'polygon', 'g'].includes(tag);
  const node = isSvg ? document.createElementNS(svgNS, tag) : document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') node.setAttribute('class', v);
    else if (k === 'text') node.textContent = v;
    else node.setAttribute(k, v);
  }
  if (parent) parent.appendChild(node);
  return node;
}
