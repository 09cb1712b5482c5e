// The few DOM pieces the shell helpers touch: elements by id with text,
// class, hidden flag and attributes.
export function fakeDocument(ids) {
  const els = new Map();
  for (const id of ids) {
    const el = {
      id, textContent: '', className: '', hidden: false, attrs: {},
      classList: {
        toggle(name, on) {
          const set = new Set(el.className.split(/\s+/).filter(Boolean));
          if (on) set.add(name); else set.delete(name);
          el.className = [...set].join(' ');
        },
        contains: (name) => el.className.split(/\s+/).includes(name),
      },
      setAttribute(k, v) { el.attrs[k] = String(v); },
      removeAttribute(k) { delete el.attrs[k]; },
    };
    els.set(id, el);
  }
  return { getElementById: (id) => els.get(id) ?? null, els };
}
