// Line icons drawn in the text colour.

const PATHS = {
  target: 'M10 2.5v3M10 14.5v3M2.5 10h3M14.5 10h3M10 5.5a4.5 4.5 0 1 0 0 9a4.5 4.5 0 1 0 0-9zM10 9.2a.8.8 0 1 0 0 1.6a.8.8 0 1 0 0-1.6z',
  check: 'M10 2.75a7.25 7.25 0 1 0 0 14.5a7.25 7.25 0 1 0 0-14.5zM6.6 10.2l2.3 2.3l4.5-4.8',
  trash: 'M3.5 5.5h13M8 5.5V3.75h4V5.5M5.25 5.5l.8 11h7.9l.8-11M8.4 8.5v5M11.6 8.5v5',
  edit: 'M12.8 3.7l3.5 3.5L7.5 16H4v-3.5zM11 5.5l3.5 3.5',
};

export function icon(name) {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 20 20');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'icon');
  const path = document.createElementNS(ns, 'path');
  path.setAttribute('d', PATHS[name]);
  svg.append(path);
  return svg;
}
