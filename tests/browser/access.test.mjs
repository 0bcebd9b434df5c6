// The page for everyone: the accessibility engine on every screen and dialog, the whole wizard
// from the keyboard alone, what assistive technology is told, and less motion when asked for.
import { test, expect, INFO, onScreen, button, walk, atRest, LONGEST } from './host.mjs';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Findings of impact "moderate" or "minor" that stay, by rule id, each with its reason. None
// stays today; serious and critical ones never may.
const KEPT = {};

const HOME = 'C:\\Users\\Lou';
const ROOT = {
  path: '', parent: null,
  dirs: [{ name: 'Mon dossier personnel', path: HOME }, { name: 'D:\\', path: 'D:\\' }],
};
const listing = (path, names, parent = path.replace(/\\[^\\]*$/, '') || '') =>
  ({ path, parent, dirs: names.map(name => ({ name, path: path.replace(/\\$/, '') + '\\' + name })) });

// One node of Chromium's accessibility tree, as assistive technology gets it.
async function axNode(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
    const n = nodes[0];
    const props = Object.fromEntries((n.properties || []).map(p => [p.name, p.value.value]));
    return { role: n.role?.value, name: n.name?.value, description: n.description?.value, value: n.value?.value, ...props };
  } finally {
    await cdp.detach();
  }
}

// The nodes of a role and name that Chromium's tree holds and does not ignore: what is inert or
// hidden is not among them (Playwright's role queries count inert elements too).
async function axCount(page, role, accessibleName = undefined) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
    const { nodes } = await cdp.send('Accessibility.queryAXTree', { nodeId: root.nodeId, role, accessibleName });
    return nodes.filter(n => !n.ignored).length;
  } finally {
    await cdp.detach();
  }
}

test.describe('the accessibility engine', () => {
  // The engine waits on timers of its own: time flows here, and the tests wait on the page.
  test.use({ paused: false });

  test('finds nothing serious on any screen, in the failed run or in either dialog', async ({ page, host }) => {
    const seen = [];
    const check = async state => {
      await atRest(page);
      // Evaluated as the host evaluates its scripts: an added script tag is one the page's policy
      // refuses, and the policy stays on.
      if (!await page.evaluate(() => 'axe' in window)) await page.evaluate(axeSource + '\n;0');
      const { violations } = await page.evaluate(() => axe.run(document, { resultTypes: ['violations'] }));
      for (const v of violations) {
        seen.push({ state, rule: v.id, impact: v.impact, nodes: v.nodes.map(n => n.target.join(' ')) });
      }
    };

    await host.open();
    await onScreen(page, 0);
    await check('welcome');
    await walk(page, host, 1);
    await check('terms');
    await page.locator('#accept').click();
    await button(page, 'J\'accepte →').click();
    await host.answer('free', 1000);
    await onScreen(page, 2);
    await check('locations');
    await page.locator('[data-pick="inst"]').click();
    await host.answer('listDir', listing('D:\\Apps', ['Jeux', 'Outils'], 'D:\\'));
    await expect(page.locator('#fb-list .row')).toHaveCount(3);
    await check('folder browser');
    await page.locator('#fb-new').click();
    await expect(page.locator('#ask-in')).toBeFocused();
    await check('prompt above the folder browser');
    await page.locator('#ask-no').click();
    await page.locator('#fb-cancel').click();
    await button(page, 'Suivant →').click();
    await onScreen(page, 3);
    await check('options');
    await button(page, 'Installer').click();
    await host.answer('free', 50_000);
    await host.answer('install');
    await host.progress(42.9, 'Copie : server.js', 'files');
    await check('progress');
    await host.error(LONGEST);
    await expect(page.locator('#b-retry')).toBeVisible();
    await check('failed run');
    await page.locator('#b-retry').click();
    await host.answer('install');
    await host.done();
    await onScreen(page, 5);
    await check('finish');

    expect(seen.filter(v => v.impact === 'serious' || v.impact === 'critical')).toEqual([]);
    expect(seen.filter(v => !(v.rule in KEPT))).toEqual([]);
  });
});

// Where the focus is, as a test of the rules: never the body, never under an open dialog, and
// drawn with the ring unless it rests on something only to be read (a dialog, a heading). The
// prompt's text field included: its border tint alone is too faint to be a ring.
const focusNow = page => page.evaluate(() => {
  const a = document.activeElement;
  const open = [...document.querySelectorAll('.ov.on')].pop();
  const quiet = a.getAttribute('tabindex') === '-1';
  const c = getComputedStyle(a);
  return {
    what: a === document.body ? 'body' : a.id || a.dataset.opt || a.getAttribute('aria-label') || a.textContent.trim(),
    under: !!open && !open.contains(a),
    ring: quiet || a.matches(':focus-visible') && c.outlineStyle !== 'none' && c.outlineWidth === '2px',
  };
});

test('the whole wizard from the keyboard alone', async ({ page, host }) => {
  const keys = [];
  const press = async (key, expected) => {
    await page.keyboard.press(key);
    keys.push(key);
    const f = await focusNow(page);
    expect(f, `focus after ${keys.join(' ')}`).toEqual({ what: expected, under: false, ring: true });
  };
  const at = async expected => expect(await focusNow(page)).toEqual({ what: expected, under: false, ring: true });

  await host.open();
  await onScreen(page, 0);
  // Focus starts on the first control, without the ring until a key is pressed.
  await expect(button(page, 'Commencer →')).toBeFocused();
  expect((await focusNow(page)).ring).toBe(false);
  // Tab goes round the window: the sidebar's link and the window buttons, then the screen.
  await press('Tab', 'orvandel.ca');
  await press('Tab', 'bmin');
  await press('Tab', 'bclose');
  await press('Tab', 'Commencer →');
  await press('Shift+Tab', 'bclose');
  await press('Tab', 'Commencer →');
  await press('Enter', 'terms');
  await onScreen(page, 1);

  // The terms: their box scrolls from the keyboard, the row is ticked with Space.
  await press('Space', 'terms');
  await expect.poll(() => page.locator('#terms').evaluate(t => t.scrollTop)).toBeGreaterThan(0);
  await press('Tab', 'accept');
  await expect(page.locator('#b-accept')).toBeDisabled();
  await press('Space', 'accept');
  await expect(page.locator('#b-accept')).toBeEnabled();
  await press('Tab', '← Retour');
  await press('Tab', 'b-accept');
  await press('Enter', 'Changer…');
  await onScreen(page, 2);
  await host.answer('free', 50_000);

  // The folder browser: focus goes in, Tab stays in, the rows are walked, a folder made and chosen.
  await press('Enter', 'fb');
  const first = await host.next('listDir');
  expect(first.params).toEqual([INFO.installDir]);
  // Before the first listing only "Annuler" can be pressed; the focus stays where the user put it.
  await press('Tab', 'fb-cancel');
  await press('Shift+Tab', 'fb-cancel');
  await host.reply(first, true, listing('D:\\', ['Apps', 'Films'], ''));
  await expect(page.locator('#fb-cur')).toHaveText('D:\\');
  await at('fb-cancel');
  await press('Tab', 'fb-ok');
  await press('Tab', 'Dossier parent');
  await press('Shift+Tab', 'fb-ok');
  await press('Tab', 'Dossier parent');
  await press('Tab', 'Apps');
  await press('Tab', 'Films');
  await press('Tab', 'fb-new');
  await press('Shift+Tab', 'Films');
  await press('Shift+Tab', 'Apps');
  await press('Enter', 'Apps');
  const apps = await host.next('listDir');
  expect(apps.params).toEqual(['D:\\Apps']);
  await host.reply(apps, true, listing('D:\\Apps', ['Jeux']));
  await at('Dossier parent');
  await press('Tab', 'Jeux');
  await press('Tab', 'fb-new');
  await press('Space', 'ask');
  await expect(page.locator('#ask')).toHaveClass(/\bon\b/);
  await host.tick(60);
  await at('ask-in');
  await page.keyboard.type('Mes films');
  await press('Tab', 'ask-no');
  await press('Tab', 'ask-yes');
  await press('Tab', 'ask-in');
  await press('Shift+Tab', 'ask-yes');
  await press('Shift+Tab', 'ask-no');
  await press('Tab', 'ask-yes');
  await press('Enter', 'fb-new');
  expect((await host.answer('mkdir', 'D:\\Apps\\Mes films')).params).toEqual(['D:\\Apps', 'Mes films']);
  await host.answer('listDir', listing('D:\\Apps\\Mes films', []));
  await expect(page.locator('#fb-cur')).toHaveText('D:\\Apps\\Mes films');
  await at('fb-new');
  await press('Tab', 'fb-cancel');
  await press('Tab', 'fb-ok');
  await press('Enter', 'Changer…');
  await expect(page.locator('#p-inst')).toHaveText('D:\\Apps\\Mes films\\Lumavera');
  await host.answer('free', 50_000);

  // Escape closes the browser as "Annuler" does, and the focus is back on what opened it.
  await press('Tab', 'Changer…');
  expect(await page.evaluate(() => document.activeElement.dataset.pick)).toBe('media');
  await press('Enter', 'fb');
  await host.answer('listDir', ROOT);
  await at('Mon dossier personnel');
  await press('Escape', 'Changer…');
  expect(await page.evaluate(() => document.activeElement.dataset.pick)).toBe('media');
  await expect(page.locator('#p-media')).toHaveText(INFO.mediaDir);

  // Every option toggled, with Space and with Enter.
  await press('Tab', '← Retour');
  await press('Tab', 'Suivant →');
  await press('Enter', 'desktop');
  await onScreen(page, 3);
  expect(await page.evaluate(() => document.activeElement.dataset.opt)).toBe('desktop');
  await press('Space', 'desktop');
  await page.keyboard.press('Tab');
  await press('Space', 'autostart');
  await page.keyboard.press('Tab');
  await press('Enter', 'firewall');
  await page.keyboard.press('Tab');
  await press('Space', 'launch');
  await press('Shift+Tab', 'firewall');
  await press('Space', 'firewall');
  expect(await page.evaluate(() => S.opts)).toEqual({ desktop: false, autostart: false, firewall: true, launch: false });

  // The run: focus rests on the progress heading; the close question takes it and gives it back.
  await press('Tab', 'launch');
  await press('Tab', '← Retour');
  await press('Tab', 'b-install');
  await press('Enter', 'b-install');
  await host.answer('free', 50_000);
  await onScreen(page, 4);
  await at('i-title');
  await host.tick(350);
  expect((await host.answer('install')).params).toEqual([{
    installDir: 'D:\\Apps\\Mes films\\Lumavera', mediaDir: INFO.mediaDir,
    desktop: false, autostart: false, firewall: true, launch: false }]);
  await host.progress(50, 'Copie : server.js', 'files');
  await press('Shift+Tab', 'bclose');
  await press('Enter', 'ask-no');
  await expect(page.locator('#ask-t')).toHaveText('Interrompre l\'installation ?');
  await press('Tab', 'ask-yes');
  await press('Tab', 'ask-no');
  await press('Enter', 'bclose');
  await expect(page.locator('#ask')).not.toHaveClass(/\bon\b/);
  await host.done();
  await host.tick(650);
  await onScreen(page, 5);
  await at('b-close2');
  await press('Tab', 'b-open');
  await press('Shift+Tab', 'b-close2');
  await press('Enter', 'b-close2');
  await expect(page.locator('body')).toHaveClass('out');
  await host.tick(230);
  await host.answer('quit');
  expect(host.methods().filter(m => m === 'install')).toHaveLength(1);
});

test('focus survives what takes its control away: a new listing, a hidden retry, a vanished opener', async ({ page, host }) => {
  await host.open();
  await walk(page, host, 2);
  // A listing that replaces the row holding the focus puts it on the new list's top.
  await page.keyboard.press('Enter');
  await host.answer('listDir', listing('D:\\', ['A'], ''));
  await page.keyboard.press('Tab');
  await expect(page.locator('#fb-list .row').nth(1)).toBeFocused();
  await page.keyboard.press('Enter');
  await host.answer('listDir', ROOT);
  await expect(page.locator('#fb-list .row').first()).toBeFocused();
  await expect(page.locator('#fb-ok')).toBeDisabled();
  await page.keyboard.press('Escape');
  await expect(page.locator('[data-pick="inst"]')).toBeFocused();

  await button(page, 'Suivant →').click();
  await button(page, 'Installer').click();
  await host.answer('free', 50_000);
  await host.tick(350);
  await host.answer('install');
  await host.error('Refusé.');
  await page.locator('#b-retry').focus();
  await page.keyboard.press('Enter');
  await host.answer('install');
  await expect(page.locator('#b-retry')).toBeHidden();
  await expect(page.locator('#i-title')).toBeFocused();

  // A run that ends under the close question: the question's opener is gone with its screen,
  // and the focus lands on the finish screen's first control.
  await page.evaluate(() => document.querySelector('#i-title').focus());
  await host.close();
  await expect(page.locator('#ask-no')).toBeFocused();
  await host.done();
  await host.tick(650);
  await onScreen(page, 5);
  await expect(page.locator('#ask-no')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(page.locator('#b-close2')).toBeFocused();
});

test('what assistive technology is told', async ({ page, host }) => {
  await host.open();
  const steps = page.getByRole('list', { name: 'Étapes' });
  await expect(steps).toMatchAriaSnapshot(`
    - list "Étapes":
      - listitem: 1 Bienvenue
      - listitem: 2 Conditions d'utilisation
      - listitem: 3 Emplacements
      - listitem: 4 Options
      - listitem: 5 Installation`);
  // Neither Playwright's tree nor Chromium's exposes aria-current: the entries come from the
  // tree, their state from the attribute that screen readers read.
  const current = () => steps.getByRole('listitem').evaluateAll(li => li.map(l => l.getAttribute('aria-current')));
  expect(await current()).toEqual(['step', null, null, null, null]);
  await expect(page.getByRole('button', { name: 'Réduire', exact: true })).toBeVisible();
  // The title bar's, not the finish screen's, which is not on show.
  expect(await axCount(page, 'button', 'Fermer')).toBe(1);
  await expect(page.getByRole('link', { name: 'orvandel.ca' })).toBeVisible();

  // Only the screen on show is in the tree.
  await walk(page, host, 1);
  expect(await current()).toEqual([null, 'step', null, null, null]);
  await expect(page.getByRole('region', { name: 'Conditions d\'utilisation' })).toBeFocused();
  const accept = page.getByRole('checkbox', { name: /^J'ai lu et j'accepte/ });
  await expect(accept).not.toBeChecked();
  expect(await axCount(page, 'checkbox')).toBe(1);
  await accept.click();
  await expect(accept).toBeChecked();
  await button(page, 'J\'accepte →').click();
  await host.answer('free', 50_000);
  await button(page, 'Suivant →').click();
  await onScreen(page, 3);
  await expect(page.locator('.page.on .opts')).toMatchAriaSnapshot(`
    - checkbox "Raccourci sur le Bureau" [checked]
    - checkbox "Démarrer Lumavera avec Windows" [checked]
    - checkbox "Autoriser les appareils du Wi-Fi (pare-feu)" [checked]
    - checkbox "Ouvrir Lumavera à la fin" [checked]`);
  await page.getByRole('checkbox', { name: 'Démarrer Lumavera avec Windows' }).click();
  await expect(page.getByRole('checkbox', { name: 'Démarrer Lumavera avec Windows' })).not.toBeChecked();
  expect(await axNode(page, '[data-opt="autostart"]')).toMatchObject({
    role: 'checkbox', name: 'Démarrer Lumavera avec Windows', checked: 'false',
  });
  expect(await axNode(page, '[data-opt="firewall"]')).toMatchObject({ checked: 'true' });
  expect(await axNode(page, '[data-opt="desktop"]')).toMatchObject({
    role: 'checkbox', name: 'Raccourci sur le Bureau', description: 'Le menu Démarrer reçoit toujours son raccourci.',
  });

  // The run: a progressbar with its value, the file label silent, the steps announced by a
  // status region of their own, each row's state in words, an assertive error.
  await button(page, 'Installer').click();
  await host.answer('free', 50_000);
  await host.tick(350);
  await host.answer('install');
  await host.progress(42.9, 'Copie : server.js', 'files');
  const bar = page.getByRole('progressbar', { name: 'Installation en cours…' });
  await expect(bar).toBeVisible();
  expect(await axNode(page, '.track')).toMatchObject({ role: 'progressbar', valuemin: 0, valuemax: 100, value: 42 });
  // File names come up to every 80 ms: nothing live may hold them.
  const plabel = await axNode(page, '#plabel');
  expect(plabel.live).toBeUndefined();
  expect(await page.locator('#plabel').evaluate(l => !!l.closest('[aria-live], [role="status"], [role="log"], [role="alert"]'))).toBe(false);
  const status = page.getByRole('status');
  expect(await axNode(page, '#say')).toMatchObject({ role: 'status', live: 'polite' });
  await expect(status).toHaveText('Étape 2 sur 5 : Copie de Lumavera, Node.js et ffmpeg');
  await host.progress(60, 'Copie : web\\index.html', 'files');
  await expect(page.locator('#plabel')).toHaveText('Copie : web\\index.html');
  await expect(status).toHaveText('Étape 2 sur 5 : Copie de Lumavera, Node.js et ffmpeg');
  await expect(page.locator('#log')).toMatchAriaSnapshot(`
    - list:
      - listitem: Préparation du dossier (c'est fait)
      - listitem: Copie de Lumavera, Node.js et ffmpeg (en cours)
      - listitem: Réglages de base et dossiers Films / Series (en attente)
      - listitem: Raccourcis et démarrage avec Windows (en attente)
      - listitem: Accès des appareils du Wi-Fi (en attente)`);
  await host.progress(86, 'Réglages de base…', 'config');
  await expect(status).toHaveText('Étape 3 sur 5 : Réglages de base et dossiers Films / Series');
  expect(await current()).toEqual([null, null, null, null, 'step']);
  await expect(page.getByRole('alert')).toHaveCount(0);
  await host.error('Accès refusé.');
  await expect(page.getByRole('alert')).toHaveText('Accès refusé.');
  expect(await axNode(page, '#err')).toMatchObject({ role: 'alert', live: 'assertive' });
  await expect(page.getByRole('progressbar', { name: 'L\'installation n\'a pas pu se terminer' })).toBeVisible();
  await expect(page.locator('#log .sr')).toHaveText(['(c\'est fait)', '(c\'est fait)', '(en échec)', '(en attente)', '(en attente)']);

  // The retry starts over; the end is announced too, and the status region stays in the tree
  // while the close question covers the window.
  await page.locator('#b-retry').click();
  await host.answer('install');
  await expect(status).toHaveText('Étape 1 sur 5 : Préparation du dossier');
  await host.close();
  await expect(page.locator('#ask')).toHaveClass(/\bon\b/);
  expect(await axCount(page, 'status')).toBe(1);
  await host.done();
  await expect(status).toHaveText('Lumavera est installé.');
  await expect(page.locator('#log .sr')).toHaveText(Array(5).fill('(c\'est fait)'));
});

test('low free space is said in words, not only by colour', async ({ page, host }) => {
  await host.open();
  await walk(page, host, 2, 100);
  await expect(page.locator('#s-free')).toHaveText('100 Mo');
  await expect(page.locator('.page.on .space')).toMatchAriaSnapshot(`
    - text: "Espace requis : 303 Mo Espace libre : 100 Mo (insuffisant)"`);
  // Enough space, or space that cannot be told: nothing more is said.
  for (const f of [303, -1]) {
    await page.evaluate(() => space());
    await host.answer('free', f);
    await expect(page.locator('#s-free')).toHaveText(f < 0 ? '—' : '303 Mo');
    await expect(page.locator('#s-low')).toBeHidden();
  }
});

test('the dialogs are labelled modal dialogs, and nothing under them is in the tree', async ({ page, host }) => {
  await host.open();
  await walk(page, host, 2);
  await page.getByRole('button', { name: 'Changer…' }).first().click();
  await host.answer('listDir', listing('D:\\', ['Films'], ''));
  const fb = page.getByRole('dialog', { name: 'Dossier d\'installation' });
  await expect(fb).toBeVisible();
  expect(await axNode(page, '#fb')).toMatchObject({ role: 'dialog', modal: true, name: 'Dossier d\'installation' });
  await expect(fb).toMatchAriaSnapshot(`
    - dialog "Dossier d'installation":
      - text: Dossier d'installation D:\\
      - button "Dossier parent": .. Dossier parent
      - button "Films"
      - button "Nouveau dossier…"
      - button "Annuler"
      - button "Choisir ce dossier"`);
  // The window beneath is out of the tree while the dialog is open.
  expect(await axCount(page, 'button', 'Suivant →')).toBe(0);
  expect(await axCount(page, 'button', 'Fermer')).toBe(0);
  expect(await axCount(page, 'button', 'Films')).toBe(1);

  await fb.getByRole('button', { name: 'Nouveau dossier…' }).click();
  const q = page.getByRole('dialog', { name: 'Nouveau dossier' });
  expect(await axNode(page, '#ask')).toMatchObject({ role: 'dialog', modal: true, name: 'Nouveau dossier' });
  await expect(q.getByRole('textbox', { name: 'Nom du dossier à créer ici :' })).toBeVisible();
  expect(await axCount(page, 'dialog', 'Nouveau dossier')).toBe(1);
  expect(await axCount(page, 'dialog', 'Dossier d\'installation')).toBe(0);
  expect(await axCount(page, 'button', 'Films')).toBe(0);
});

test('less motion: screens, badge, tick and card only fade; halo, shine and spinner stand still; timings unchanged', async ({ page, host }) => {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await host.open();
  const style = (sel, ...props) => page.locator(sel).first().evaluate((e, ps) => {
    const c = getComputedStyle(e);
    return Object.fromEntries(ps.map(p => [p, c[p]]));
  }, props);
  expect(await style('.page:not(.on)', 'transform', 'transitionProperty')).toEqual({ transform: 'none', transitionProperty: 'opacity' });
  expect(await style('.badge', 'transform', 'transitionProperty')).toEqual({ transform: 'none', transitionProperty: 'opacity' });
  expect(await style('.fbc', 'transform', 'transitionDuration')).toEqual({ transform: 'none', transitionDuration: '0s' });
  expect(await style('.box svg', 'transform', 'transitionProperty')).toEqual({ transform: 'none', transitionProperty: 'opacity' });
  // The current step's halo appears without growing; its colours still change.
  expect(await style('#steps .n', 'transitionProperty')).toEqual({ transitionProperty: 'background-color, border-color, color' });
  await walk(page, host, 3);
  expect(await style('.page.left', 'transform')).toEqual({ transform: 'none' });
  await button(page, 'Installer').click();
  await host.answer('free', 50_000);
  await host.tick(349);
  await host.settle();
  expect(host.sent('install')).toHaveLength(0);
  await host.tick(1);
  await host.answer('install');
  await host.progress(42.9, 'Copie : server.js', 'files');
  expect(await style('#bar', 'animationName')).toEqual({ animationName: 'none' });
  expect(await style('#log li.on .mk', 'animationName')).toEqual({ animationName: 'none' });
  // No animation of any kind runs on the progress screen.
  expect(await page.evaluate(() => document.getAnimations().filter(a => a.playState === 'running' &&
    a.effect.getComputedTiming().endTime === Infinity).length)).toBe(0);
  await host.done();
  await host.tick(649);
  await onScreen(page, 4);
  await host.tick(1);
  await onScreen(page, 5);
  await host.close();
  await host.tick(229);
  await host.settle();
  expect(host.sent('quit')).toHaveLength(0);
  await host.tick(1);
  await host.answer('quit');

  // Without the setting, the same page slides and turns.
  await page.emulateMedia({ reducedMotion: 'no-preference' });
  expect(await style('.page:not(.on)', 'transform')).not.toEqual({ transform: 'none' });
  expect(await style('#bar', 'animationName')).toEqual({ animationName: 'shine' });
});
