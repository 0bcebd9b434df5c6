import { test, expect, INFO, SHOW, source, onScreen, screen } from './host.mjs';

test('the source: one logo placeholder as the logo src, nothing fetched from any address', () => {
  expect(source.split('{{LOGO}}').length - 1).toBe(1);
  expect(source).toMatch(/<img class="logo" src="\{\{LOGO\}\}" alt="Lumavera"/);
  // The one address is the publisher link's data, which the native side opens.
  expect(source.match(/https?:\/\/[^"'\s<)]*/g)).toEqual(['https://orvandel.ca/']);
  expect(source).not.toMatch(/@import|@font-face|url\(|<link|<script src|\son[a-z]+=/i);
});

test('loading: frame drawn, no screen until info answers, then the welcome screen', async ({ page, host }) => {
  await host.open({ info: null });
  await expect(page).toHaveTitle('Installation de Lumavera');
  await expect(page.locator('html')).toHaveAttribute('lang', 'fr-CA');
  const req = await host.next('info');
  expect(req.text).toBe(`{"id":${req.id},"method":"info","params":[]}`);
  await expect(page.locator('.page.on')).toHaveCount(0);
  await expect(page.locator('#side img')).toHaveAttribute('alt', 'Lumavera');
  await expect(page.locator('#steps li')).toHaveText(['1Bienvenue', '2Conditions d\'utilisation', '3Emplacements', '4Options', '5Installation']);
  await host.reply(req, true, INFO);
  await onScreen(page, 0);
  await expect(page.locator('#ver')).toHaveText('3.1');
  await expect(page.locator('#sizeinfo')).toHaveText('Version 3.1 · 303 Mo');
  await expect(page.locator('#mode')).toHaveText('Installation');
  await expect(page.locator('#b-install')).toHaveText('Installer');
  await expect(page.locator('#d-title')).toHaveText('Lumavera est installé.');
  await expect(page.locator('#p-inst')).toHaveText(INFO.installDir);
  await expect(page.locator('#p-media')).toHaveText(INFO.mediaDir);
  expect(host.methods()).toEqual(['info']);
});

for (const [oldVersion, kicker] of [['3.0', 'Mise à jour — version 3.0 installée'], ['', 'Mise à jour']]) {
  test(`update wording with oldVersion "${oldVersion}"`, async ({ page, host }) => {
    await host.open({ info: { ...INFO, upgrade: true, oldVersion } });
    await expect(page.locator('#mode')).toHaveText(kicker);
    await expect(page.locator('#b-install')).toHaveText('Mettre à jour');
    await expect(page.locator('#d-title')).toHaveText('Lumavera est à jour.');
  });
}

test('the show script and the page meet halfway, in either order', async ({ page, host }) => {
  await host.open({ show: false });
  await expect(page.locator('body')).not.toHaveClass(/\bin\b/);
  await host.show();
  await expect(page.locator('body')).toHaveClass('in');

  // Show script first: it ran in the document before the page's script (no body yet).
  await page.addInitScript(SHOW);
  await page.reload();
  await expect(page.locator('body')).toHaveClass('in');
});

test('the body stays transparent until shown', async ({ page, host }) => {
  await host.open({ show: false });
  expect(await page.locator('body').evaluate(b => getComputedStyle(b).opacity)).toBe('0');
});
