// The page at Windows' larger text sizes: the web view then lays the page out in 940/ts × 610/ts
// CSS pixels at a device scale of ts. Every control of every screen and dialog must lie inside
// the window, nothing under it, so that the mouse reaches it; and the keyboard reaches them all.
import { test, expect, onScreen, button, walk, atRest, startRun, LONGEST } from './host.mjs';

const SIZES = [1.25, 1.5, 2, 2.25];
const viewport = ts => ({ width: Math.floor(940 / ts), height: Math.floor(610 / ts) });

// Whether the element is wholly in the window and is what the mouse finds at its centre and
// near its corners once it has been scrolled into view as the browser does for a click or focus.
// A box the user cannot scroll (overflow hidden or clipped) that the browser scrolled to get there
// does not count: the mouse and the wheel could never do the same.
const inView = (el, scroll) => {
  if (scroll) el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  let stuck = false;
  for (let a = el.parentElement; a; a = a.parentElement) {
    const c = getComputedStyle(a), fixed = o => a === document.documentElement || o === 'hidden' || o === 'clip';
    stuck ||= fixed(c.overflowY) && a.scrollTop !== 0 || fixed(c.overflowX) && a.scrollLeft !== 0;
  }
  const r = el.getBoundingClientRect();
  const out = stuck || r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5;
  const hits = [[0.5, 0.5], [0.1, 0.1], [0.9, 0.9], [0.1, 0.9], [0.9, 0.1]].map(([fx, fy]) => {
    const at = document.elementFromPoint(r.left + r.width * fx, r.top + r.height * fy);
    return !!at && (at === el || el.contains(at));
  });
  return { out, covered: !el.disabled && hits.includes(false), empty: r.width < 1 || r.height < 1 };
};

// Every control the user can see in the layer on top, checked one by one.
async function reachable(page, state) {
  await atRest(page);
  const found = await page.evaluate(([fn]) => {
    const check = eval(fn);
    const open = [...document.querySelectorAll('.ov.on')].pop();
    const scope = open || document.getElementById('app');
    const controls = [...scope.querySelectorAll('button, input, a, [tabindex]:not([tabindex="-1"])')]
      .filter(el => !el.closest('[inert]') && el.checkVisibility({ opacityProperty: true, visibilityProperty: true }));
    const bad = [];
    for (const el of controls) {
      const name = el.id || el.dataset.opt || el.dataset.pick || el.getAttribute('aria-label') || el.textContent.trim().slice(0, 30);
      const v = check(el, true);
      if (v.out || v.covered || v.empty) bad.push({ name, ...v });
    }
    // Nothing is cut sideways: no screen, sidebar or dialog card is wider than its box.
    const wide = [...document.querySelectorAll('.page.on, #side, .ov.on .card')]
      .filter(e => e.scrollWidth > e.clientWidth + 1).map(e => e.id || e.className);
    return { count: controls.length, bad, wide };
  }, [inView.toString()]);
  expect(found.count, `${state}: controls found`).toBeGreaterThan(1);
  expect(found.bad, `${state}: controls out of the window or under something`).toEqual([]);
  expect(found.wide, `${state}: cut sideways`).toEqual([]);
}

for (const ts of SIZES) {
  test.describe(`text size ${ts * 100} %`, () => {
    test.use({ viewport: viewport(ts), deviceScaleFactor: ts });

    test('every control of every screen and dialog is in the window and takes a click', async ({ page, host }) => {
      await host.open();
      await onScreen(page, 0);
      await reachable(page, 'welcome');
      await walk(page, host, 1);
      await reachable(page, 'terms');
      await page.locator('#accept').click();
      await button(page, 'J\'accepte →').click();
      await host.answer('free', 100);
      await onScreen(page, 2);
      await reachable(page, 'locations');
      await page.locator('[data-pick="inst"]').click();
      await host.answer('listDir', {
        path: 'D:\\', parent: '',
        dirs: ['Apps', 'Archives', 'Documents', 'Films', 'Jeux', 'Musique', 'Photos', 'Vidéos']
          .map(name => ({ name, path: 'D:\\' + name })),
      });
      await expect(page.locator('#fb-ok')).toBeEnabled();
      await reachable(page, 'folder browser');
      await page.locator('#fb-new').click();
      await host.tick(60);
      await expect(page.locator('#ask-in')).toBeFocused();
      await reachable(page, 'new folder prompt');
      await page.locator('#ask-no').click();
      await page.locator('#fb-list .row').last().click();
      await host.answer('listDir', { path: 'D:\\Vidéos', parent: 'D:\\', dirs: [] });
      await page.locator('#fb-ok').click();
      await host.answer('free', 100);
      await button(page, 'Suivant →').click();
      await onScreen(page, 3);
      await reachable(page, 'options');
      await page.locator('[data-opt="launch"]').click();
      await button(page, 'Installer').click();
      await host.answer('free', 100);
      await expect(page.locator('#ask-t')).toHaveText('Espace insuffisant');
      await reachable(page, 'not enough space');
      await page.locator('#ask-yes').click();
      await startRun(page, host);
      await host.progress(42.9, 'Copie : Lumavera\\bin\\win32-x64\\ffmpeg.exe', 'files');
      await reachable(page, 'progress');
      await page.locator('#bclose').click();
      await reachable(page, 'close question');
      await page.locator('#ask-no').click();
      await host.error(LONGEST);
      await expect(page.locator('#b-retry')).toBeVisible();
      await reachable(page, 'failed run');
      await page.locator('#b-retry').click();
      await host.answer('install');
      await host.done();
      await host.tick(650);
      await onScreen(page, 5);
      await reachable(page, 'finish');
      await page.locator('#b-close2').click();
      await expect(page.locator('body')).toHaveClass('out');
    });
  });
}

// The keyboard at 200 %: each control it lands on is in view and uncovered.
test.describe('text size 200 % from the keyboard', () => {
  test.use({ viewport: viewport(2), deviceScaleFactor: 2 });

  test('every Tab lands on a control in view, through the whole wizard', async ({ page, host }) => {
    const seen = [];
    const press = async key => {
      await page.keyboard.press(key);
      await atRest(page);
      const f = await page.evaluate(([fn]) => {
        const a = document.activeElement;
        return { name: a.id || a.dataset.opt || a.dataset.pick || a.textContent.trim().slice(0, 30), ...eval(fn)(a, false) };
      }, [inView.toString()]);
      seen.push(f.name);
      expect(f, `focus after ${seen.join(' ')}`).toEqual({ name: f.name, out: false, covered: false, empty: false });
      return f.name;
    };
    // Tab all the way round the layer on top, then on to the control named.
    const round = async (until) => {
      const n = await page.evaluate(() => tabbables(layer()).length);
      for (let i = 0; i < n; i++) await press('Tab');
      for (let i = 0; i <= n && await press('Tab') !== until; i++);
      expect(seen.at(-1)).toBe(until);
    };

    await host.open();
    await onScreen(page, 0);
    await round('Commencer →');
    await press('Enter');
    await onScreen(page, 1);
    await round('accept');
    await press('Space');
    await round('b-accept');
    await press('Enter');
    await host.answer('free', 50_000);
    await onScreen(page, 2);
    await round('inst');
    await press('Enter');
    await host.answer('listDir', { path: 'D:\\', parent: '', dirs: ['A', 'B', 'C', 'D', 'E', 'F'].map(name => ({ name, path: 'D:\\' + name })) });
    await expect(page.locator('#fb-ok')).toBeEnabled();
    await round('fb-new');
    await press('Enter');
    await host.tick(60);
    await round('ask-no');
    await press('Enter');
    await press('Escape');
    await round('Suivant →');
    await press('Enter');
    await onScreen(page, 3);
    await round('b-install');
    await press('Enter');
    await host.answer('free', 50_000);
    await onScreen(page, 4);
    await host.tick(350);
    await host.answer('install');
    await host.error('Refusé.');
    await round('b-retry');
    await press('Enter');
    await host.answer('install');
    await host.done();
    await host.tick(650);
    await onScreen(page, 5);
    await round('b-open');
  });
});
