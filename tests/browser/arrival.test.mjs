// What a person sees on each screen and dialog, at every Windows text size and in the normal and
// both contrast themes: what the screen is for is in view on arrival, without scrolling; after a
// failure its reason; the focus in view; numbers stay with their units, marks with their words
// and paths break after a separator, as French is set; focus rings are never under the bottom bar
// or clipped; nothing shows a scroll bar for less than a line; and nothing can shift the frame.
import { test, expect, onScreen, button, walk, atRest, startRun, source, DEFAULTS, HOME, MEDIA, SHARING, MESSAGES, MKDIR } from './host.mjs';

const SIZES = [1, 1.25, 1.5, 1.75, 2, 2.25];
const THEMES = [['normal'], ['light', { forcedColors: 'active', colorScheme: 'light' }],
  ['dark', { forcedColors: 'active', colorScheme: 'dark' }]];
const viewport = ts => ({ width: Math.floor(940 / ts), height: Math.floor(610 / ts) });

// Runs in the page (as an expression, so the page's own policy on evaluated text does not apply):
// the findings for the state on screen, as a list of texts, empty when all is well.
const inspect = want => {
  const bad = [];
  const open = [...document.querySelectorAll('.ov.on')].pop();
  const scope = open || document.querySelector('.page.on');
  const bar = open ? null : scope.querySelector('.bot');
  const barTop = bar && bar.checkVisibility() && getComputedStyle(bar).position === 'sticky' ? bar.getBoundingClientRect().top : Infinity;
  // The part of the window a box is seen in: the viewport, less every box that clips it, less
  // the bottom bar that lies over the screen.
  const seen = el => {
    let r = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    for (let a = el.parentElement; a; a = a.parentElement) {
      const c = getComputedStyle(a);
      if (c.overflowX === 'visible' && c.overflowY === 'visible') continue;
      const b = a.getBoundingClientRect();
      r = { left: Math.max(r.left, b.left), top: Math.max(r.top, b.top), right: Math.min(r.right, b.right), bottom: Math.min(r.bottom, b.bottom) };
    }
    if (!bar || !bar.contains(el)) r.bottom = Math.min(r.bottom, barTop);
    return r;
  };
  const inside = (b, r, m = 0.5) => b.left >= r.left - m && b.top >= r.top - m && b.right <= r.right + m && b.bottom <= r.bottom + m;
  const name = el => el.id || el.dataset.opt || el.dataset.pick || el.className || el.tagName;
  const shown = (el, what) => {
    if (!el || !el.checkVisibility()) return bad.push(`${what} is not shown`);
    const b = el.getBoundingClientRect();
    if (!inside(b, seen(el))) bad.push(`${what} is not in view: ${Math.round(b.top)}–${Math.round(b.bottom)} of ${Math.round(seen(el).top)}–${Math.round(seen(el).bottom)}`);
  };
  const lines = el => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return [...new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.top)))].length;
  };

  if (want.heading) shown(scope.querySelector(want.heading), 'the heading');
  if (want.bar) {
    const track = document.querySelector('.track'), fill = document.getElementById('bar');
    shown(track, 'the progress bar');
    if (track.getBoundingClientRect().height < 6) bad.push(`the bar is ${track.getBoundingClientRect().height} px high`);
    if (fill.getBoundingClientRect().height < 4 || fill.getBoundingClientRect().width < 1) bad.push('the bar\'s fill is not visible');
    for (const id of ['pnum', 'plabel']) {
      shown(document.getElementById(id), id);
      if (lines(document.getElementById(id)) !== 1) bad.push(`${id} is on ${lines(document.getElementById(id))} lines`);
    }
  }
  for (const sel of want.whole || []) shown(document.querySelector(sel), sel);
  if (want.prompt && document.getElementById('ask-m').textContent !== want.prompt) bad.push(`the prompt reads ${JSON.stringify(document.getElementById('ask-m').textContent)}`);
  // After a failure: the message as the native side sent it, read out as an alert, and its end,
  // where the system's reason stands, in view; below 200 % all of it.
  if (want.reason) {
    const err = document.getElementById('err');
    if (err.textContent !== want.reason) bad.push(`the error box reads ${JSON.stringify(err.textContent)}`);
    if (err.getAttribute('role') !== 'alert') bad.push('the error box is no alert');
    const range = document.createRange();
    range.selectNodeContents(err);
    const rects = [...range.getClientRects()].filter(r => r.width > 0);
    const last = rects.reduce((a, r) => r.bottom > a.bottom ? r : a, rects[0]);
    if (!last || !inside(last, seen(err))) bad.push(`the reason's last line is not in view: ${last && Math.round(last.bottom)} of ${Math.round(seen(err).bottom)}`);
    if (want.wholeReason && rects[0] && !inside(rects[0], seen(err))) bad.push(`the reason's first line is not in view: ${Math.round(rects[0].top)} of ${Math.round(seen(err).top)}`);
  }
  // A bar that holds nothing covers nothing.
  if (bar && getComputedStyle(bar).position === 'sticky' && bar.checkVisibility()
      && ![...bar.children].some(c => c.checkVisibility() && c.textContent.trim())) bad.push('an empty bar stays put over the screen');
  // The focus: wholly in view, above anything that stays put, so that Enter acts on what is seen.
  const f = document.activeElement;
  if (f && f !== document.body && (!open || open.contains(f))) {
    const b = f.getBoundingClientRect(), r = seen(f);
    // A box taller than its room shows its top.
    if (!inside({ ...b.toJSON(), bottom: Math.min(b.bottom, b.top + r.bottom - r.top) }, r))
      bad.push(`the focus on ${name(f)} is not in view: ${Math.round(b.top)}–${Math.round(b.bottom)} of ${Math.round(r.top)}–${Math.round(r.bottom)}`);
  }
  if (want.path) {
    const cur = document.getElementById('fb-cur'), c = getComputedStyle(cur);
    const range = document.createRange();
    range.selectNodeContents(cur);
    const text = range.getBoundingClientRect(), b = cur.getBoundingClientRect();
    if (b.height + 0.5 < text.height + parseFloat(c.paddingTop) + parseFloat(c.paddingBottom)) bad.push(`the path line is ${b.height} px for ${text.height} px of text and its padding`);
    if (cur.scrollHeight > cur.clientHeight) bad.push('the path line clips its text');
  }
  // Numbers and their units, in every text of the layer on top.
  const walker = document.createTreeWalker(open || document.getElementById('app'), NodeFilter.SHOW_TEXT);
  for (let t; (t = walker.nextNode());) {
    if (!t.parentElement.checkVisibility() || t.parentElement.closest('.sr, [inert]')) continue;
    for (const m of t.data.matchAll(/\d+(?:[,.]\d+)? (?:%|Mo|Go)/g)) {
      const range = document.createRange();
      range.setStart(t, m.index);
      range.setEnd(t, m.index + m[0].length);
      const tops = new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.top)));
      if (tops.size > 1) bad.push(`"${m[0]}" is split over ${tops.size} lines`);
    }
  }
  // Scroll bars: none for less than a line. The folder list's comes and goes with the number of
  // folders, and shows that a row is cut; so does a failed run's screen with the message's length.
  for (const el of document.querySelectorAll(want.reason ? '*:not(#fb-list, .page.on)' : '*:not(#fb-list)')) {
    const c = getComputedStyle(el);
    if (!el.checkVisibility() || el.closest('[inert]:not(.page.on)')) continue;
    const d = el.scrollHeight - el.clientHeight;
    if (['auto', 'scroll'].includes(c.overflowY) && d > 0 && d < parseFloat(c.fontSize) * 1.5) bad.push(`${name(el)} scrolls ${d} px`);
  }
  return bad;
};

// French line breaks in every text shown on the layer on top: no line begins with a mark that
// follows its word (: ; ! ? » ›) and none ends with «; in the error box and the prompt's message,
// a path (a run of non-space characters holding \ or /) breaks only after a separator, or inside
// a name too long for the line.
const french = () => {
  const bad = [];
  const open = [...document.querySelectorAll('.ov.on')].pop();
  const block = el => { while (getComputedStyle(el).display.startsWith('inline')) el = el.parentElement; return el; };
  const text = el => {
    // Every character of the element's text with its box, in order; text nodes not drawn count
    // as nothing drawn.
    const out = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let t; (t = walker.nextNode());) {
      const shown = t.parentElement.checkVisibility() && !t.parentElement.closest('.sr');
      for (let i = 0; i < t.data.length; i++) {
        range.setStart(t, i);
        range.setEnd(t, i + 1);
        out.push({ ch: t.data[i], box: shown ? [...range.getClientRects()].find(r => r.width > 0) : null });
      }
    }
    return out;
  };
  const below = (a, b) => b.top >= a.bottom - Math.min(a.height, b.height) / 2;
  const blocks = new Set();
  const walker = document.createTreeWalker(open || document.getElementById('app'), NodeFilter.SHOW_TEXT);
  for (let t; (t = walker.nextNode());)
    if (t.data.trim() && t.parentElement.checkVisibility() && !t.parentElement.closest('.sr, [inert]')) blocks.add(block(t.parentElement));
  for (const b of blocks) {
    const chars = text(b).map((c, i) => ({ ...c, i }));
    const drawn = chars.filter(c => c.box && c.ch.trim());
    const all = chars.map(c => c.ch).join('');
    for (let k = 1; k < drawn.length; k++) {
      const a = drawn[k - 1], c = drawn[k];
      if (!below(a.box, c.box)) continue;
      const where = JSON.stringify(all.slice(Math.max(0, a.i - 24), c.i + 24));
      if (':;!?»›'.includes(c.ch)) bad.push(`a line begins with ${c.ch}: ${where}`);
      if (a.ch === '«') bad.push(`a line ends with «: ${where}`);
    }
    if (!b.matches('#err, #ask-m')) continue;
    const width = b.clientWidth - parseFloat(getComputedStyle(b).paddingLeft) - parseFloat(getComputedStyle(b).paddingRight);
    for (const m of all.matchAll(/\S*[\\/]\S*/g)) {
      for (let k = m.index + 1; k < m.index + m[0].length; k++) {
        const a = chars[k - 1], c = chars[k];
        if (!a.box || !c.box || !below(a.box, c.box) || '\\/'.includes(a.ch)) continue;
        // The name the break falls in, from the separator before it to the one after it.
        const from = Math.max(all.lastIndexOf('\\', k - 1), all.lastIndexOf('/', k - 1), m.index - 1) + 1;
        const ends = [all.indexOf('\\', k), all.indexOf('/', k)].filter(e => e >= 0 && e < m.index + m[0].length);
        const to = ends.length ? Math.min(...ends) + 1 : m.index + m[0].length;
        const long = chars.slice(from, to).reduce((w, x) => w + (x.box ? x.box.width : 0), 0) > width;
        if (!long) bad.push(`a path breaks inside a name: ${JSON.stringify(all.slice(from, k) + '|' + all.slice(k, to))}`);
      }
    }
  }
  return bad;
};

// The frame, after any scroll the browser may do: in place, nothing scrolled that the user
// cannot scroll.
const frame = () => {
  const bad = [];
  const app = document.getElementById('app').getBoundingClientRect(), side = document.getElementById('side').getBoundingClientRect();
  if (app.left !== 0 || app.top !== 0 || side.left !== 1) bad.push(`the frame moved: ${app.left}, ${app.top}, sidebar at ${side.left}`);
  for (const el of [document.documentElement, document.body, document.getElementById('app'), document.getElementById('main'), document.getElementById('pages')])
    if (el.scrollLeft || el.scrollTop) bad.push(`${el.id || el.tagName} scrolled to ${el.scrollLeft}, ${el.scrollTop}`);
  return bad;
};

// Soft: one walk reports every finding of every state.
const check = async (page, state, want) => {
  await atRest(page);
  expect.soft(await page.evaluate(`(${inspect})(${JSON.stringify(want)})`), `${state} on arrival`).toEqual([]);
  expect.soft(await page.evaluate(`(${frame})()`), `${state}: the frame`).toEqual([]);
  expect.soft(await page.evaluate(`(${french})()`), `${state}: line breaks`).toEqual([]);
};

// Every control of the layer on top, reached with Tab: its ring wholly in view, not under the bar
// nor cut by a box; and a centring scroll onto it, as script may do, leaves the frame in place.
const rings = async (page, state) => {
  const n = await page.evaluate(() => tabbables(layer()).length);
  for (let i = 0; i < n; i++) {
    await page.keyboard.press('Tab');
    const bad = await page.evaluate(`(${ring})()`);
    expect.soft(bad, `${state}: focus ring ${i + 1} of ${n}`).toEqual([]);
  }
  await page.evaluate(() => {
    for (const el of tabbables(layer())) el.scrollIntoView({ block: 'center', inline: 'center' });
  });
  expect.soft(await page.evaluate(`(${frame})()`), `${state}: the frame after centring scrolls`).toEqual([]);
  // Back to where the screen stood.
  await page.evaluate(() => { for (const p of document.querySelectorAll('.page, .ov *')) p.scrollTop = 0; });
};
const ring = () => {
  const el = document.activeElement, c = getComputedStyle(el);
  if (c.outlineStyle === 'none' || el.getAttribute('tabindex') === '-1') return [];
  const out = parseFloat(c.outlineOffset) + parseFloat(c.outlineWidth), b = el.getBoundingClientRect();
  const r = { left: b.left - out, top: b.top - out, right: b.right + out, bottom: b.bottom + out };
  const label = el.id || el.dataset.opt || el.dataset.pick || el.textContent.trim().slice(0, 20);
  let v = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  for (let a = el.parentElement; a; a = a.parentElement) {
    const s = getComputedStyle(a);
    if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
    const ab = a.getBoundingClientRect();
    v = { left: Math.max(v.left, ab.left), top: Math.max(v.top, ab.top), right: Math.min(v.right, ab.right), bottom: Math.min(v.bottom, ab.bottom) };
  }
  const bar = el.closest('.page')?.querySelector('.bot');
  if (bar && !bar.contains(el) && bar.checkVisibility() && getComputedStyle(bar).position === 'sticky') v.bottom = Math.min(v.bottom, bar.getBoundingClientRect().top);
  const m = 0.5;
  // A control taller than the room it has can only show its ring's top.
  if (r.bottom - r.top > v.bottom - v.top) r.bottom = v.bottom;
  return r.left >= v.left - m && r.top >= v.top - m && r.right <= v.right + m && r.bottom <= v.bottom + m ? []
    : [`${label}'s ring ${Math.round(r.top)}–${Math.round(r.bottom)} × ${Math.round(r.left)}–${Math.round(r.right)} is cut by ${Math.round(v.top)}–${Math.round(v.bottom)} × ${Math.round(v.left)}–${Math.round(v.right)}`];
};

for (const ts of SIZES) test.describe(`text size ${ts * 100} %`, () => {
  test.use({ viewport: viewport(ts), deviceScaleFactor: ts });
  for (const [theme, media] of THEMES) {
    test(`text size ${ts * 100} %, ${theme} theme: what matters is in view on arrival`, async ({ page, host }) => {
      if (media) await page.emulateMedia(media);
      await host.open({ info: DEFAULTS });
      await onScreen(page, 0);
      await check(page, 'welcome', { heading: 'h1' });
      await rings(page, 'welcome');
      await walk(page, host, 1);
      // Up to 175 % the terms' acceptance row fits beside their box; at 200 % and more the screen scrolls.
      await check(page, 'terms', { heading: 'h2', whole: ts <= 1.75 ? ['#accept'] : [] });
      await rings(page, 'terms');
      await page.locator('#accept').click();
      await button(page, 'J\'accepte →').click();
      await host.answer('free', 1_250_000);
      await page.locator('#s-free').filter({ hasText: 'Go' }).waitFor();
      await check(page, 'locations', { heading: 'h2' });
      await rings(page, 'locations');
      await page.locator('[data-pick="media"]').click();
      await host.answer('listDir', {
        path: MEDIA, parent: HOME + '\\Videos',
        dirs: ['Archives', 'Documentaires', 'Films', 'Musique', 'Series', 'Spectacles', 'Vidéos de famille'].map(name => ({ name, path: MEDIA + '\\' + name })),
      });
      await expect(page.locator('#fb-ok')).toBeEnabled();
      await check(page, 'folder browser', { heading: '#fb-t', path: true });
      await rings(page, 'folder browser');
      await page.locator('#fb-new').click();
      await host.tick(60);
      await page.locator('#ask-in').fill('Nouveau dossier');
      await page.locator('#ask-yes').click();
      await host.fail('mkdir', MKDIR);
      await expect(page.locator('#ask-t')).toHaveText('Impossible');
      await check(page, 'a folder that cannot be made', { heading: '#ask-t', prompt: MKDIR });
      await page.locator('#ask-yes').click();
      await page.locator('#fb-cancel').click();
      await button(page, 'Suivant →').click();
      await onScreen(page, 3);
      await check(page, 'options', { heading: 'h2' });
      await rings(page, 'options');
      await button(page, 'Installer').click();
      await host.answer('free', 100);
      await expect(page.locator('#ask-t')).toHaveText('Espace insuffisant');
      await check(page, 'not enough space', { heading: '#ask-t' });
      await page.locator('#ask-yes').click();
      await startRun(page, host);
      await host.progress(42.9, 'Copie : Lumavera\\bin\\win32-x64\\ffmpeg.exe', 'files');
      // Up to 175 % the whole log is in view under the bar; at 200 % and more the screen scrolls.
      await check(page, 'progress', { heading: 'h2', bar: true, whole: ts <= 1.75 ? ['#log'] : [] });
      // Every way a run can end in failure. From 200 % on, the reason wins over the heading and the bar.
      for (const [i, [how, message, wins = 2]] of MESSAGES.entries()) {
        if (i) await page.locator('#b-retry').click();
        if (how === 'refused') await host.fail('install', message);
        else {
          if (i) {
            await host.answer('install');
            await check(page, `the run started again after ${JSON.stringify(MESSAGES[i - 1][1].slice(0, 40))}`, { heading: 'h2' });
          }
          await host.progress(42.9, 'Copie : node.exe', 'files');
          await host.error(message);
        }
        await expect(page.locator('#b-retry')).toBeVisible();
        await check(page, `failed run, ${JSON.stringify(message.slice(0, 40))}`,
          ts < wins ? { heading: 'h2', bar: how === 'run', reason: message, wholeReason: true } : { reason: message });
        if (message.includes(SHARING)) await rings(page, 'failed run');
      }
      await page.locator('#b-retry').click();
      await host.answer('install');
      await host.done();
      await host.tick(650);
      await onScreen(page, 5);
      await check(page, 'finish', { heading: 'h1' });
      await rings(page, 'finish');
    });
  }
});

// How lines may break changes nothing of what the page says: each of its own texts reads, to the
// byte, as written in the page's source.
test('the page\'s own texts are unchanged by where their lines may break', async ({ page, host }) => {
  await host.open();
  await onScreen(page, 0);
  const [now, written, kept] = await page.evaluate(source => {
    const sel = '#terms, .page .lead, .page h1, .page h2, .hint:not(#sizeinfo), .space > span, #steps, #foot .credit, #foot a, .tile, .check, #log li, .ov button';
    const texts = doc => [...doc.querySelectorAll(sel)].map(e => e.textContent);
    const before = new DOMParser().parseFromString(source, 'text/html');
    return [texts(document), texts(before), document.querySelectorAll('.nb').length];
  }, source);
  expect(now).toEqual(written);
  expect(kept, 'marks kept with their words').toBeGreaterThan(0);
});
