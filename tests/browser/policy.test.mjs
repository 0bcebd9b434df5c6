// The page's Content-Security-Policy, as shipped: it allows the page's own script, style and logo
// and nothing else, so that outside text that ever reached the markup could neither run script
// nor fetch anything. The host's start-up and evaluated scripts stand outside it.
import { test, expect, source, onScreen, button, walk, startRun } from './host.mjs';

// Every report of the policy, kept from the document's start.
const record = page => page.addInitScript(() => {
  window.__refused = [];
  document.addEventListener('securitypolicyviolation',
    e => window.__refused.push(`${e.effectiveDirective} ${e.blockedURI}`));
});
const refused = page => page.evaluate(() => window.__refused);

test('the policy is the head\'s first element and allows only what the page brings', async () => {
  const tag = source.match(/<head>\s*<meta http-equiv="Content-Security-Policy" content="([^"]*)">/);
  expect(tag, 'the first element of the head').not.toBeNull();
  const rules = Object.fromEntries(tag[1].split(';').map(r => r.trim().split(/\s+/)).map(([k, ...v]) => [k, v.join(' ')]));
  expect(rules['default-src']).toBe("'none'");
  expect(rules['script-src']).toMatch(/^'sha256-[A-Za-z0-9+/]{43}='$/);
  expect(rules['style-src']).toMatch(/^'sha256-[A-Za-z0-9+/]{43}='$/);
  expect(rules['img-src']).toBe('data:');
  expect(rules['base-uri']).toBe("'none'");
  expect(rules['form-action']).toBe("'none'");
  expect(Object.keys(rules).sort()).toEqual(['base-uri', 'default-src', 'form-action', 'img-src', 'script-src', 'style-src']);
});

test('a whole walk through the wizard raises no report of the policy', async ({ page, host }) => {
  await record(page);
  await host.open();
  await onScreen(page, 0);
  // The logo is drawn from its data URL.
  expect(await page.locator('.logo').evaluate(img => img.complete && img.naturalWidth > 0)).toBe(true);
  await walk(page, host, 2);
  await page.locator('[data-pick="media"]').click();
  await host.answer('listDir', { path: 'D:\\', parent: '', dirs: [{ name: 'Films', path: 'D:\\Films' }] });
  await page.locator('#fb-new').click();
  await host.tick(60);
  await page.locator('#ask-in').fill('Séries');
  await page.locator('#ask-yes').click();
  await host.answer('mkdir', 'D:\\Séries');
  await host.answer('listDir', { path: 'D:\\Séries', parent: 'D:\\', dirs: [] });
  await page.locator('#fb-ok').click();
  await host.answer('free', 50_000);
  await button(page, 'Suivant →').click();
  await onScreen(page, 3);
  await page.locator('[data-opt="firewall"]').click();
  await startRun(page, host);
  await host.progress(42.9, 'Copie : server.js', 'files');
  await host.error('Refusé.');
  await page.locator('#b-retry').click();
  await host.answer('install');
  await host.done();
  await host.tick(650);
  await onScreen(page, 5);
  await host.close();
  await host.tick(230);
  await host.next('quit');
  expect(await refused(page)).toEqual([]);
});

test('an injected inline handler, script or outside picture is refused', async ({ page, host }) => {
  await record(page);
  const failed = [], routed = [];
  page.on('requestfailed', r => failed.push(r.url() + ' ' + r.failure()?.errorText));
  await host.open();
  await onScreen(page, 0);
  await page.route('https://example.invalid/**', r => { routed.push(r.request().url()); return r.abort(); });
  const ran = await page.evaluate(async () => {
    const at = document.querySelector('.page.on .lead');
    // What a fault that put outside text into the markup would let in.
    at.insertAdjacentHTML('beforeend', '<span id="x1" onclick="window.__ran=1">x</span>' +
      '<img id="x2" src="data:," onload="window.__ran=2">');
    document.getElementById('x1').click();
    const s = document.createElement('script');
    s.textContent = 'window.__ran=3';
    at.append(s);
    const img = new Image();
    const loaded = new Promise(res => { img.onload = () => res('loaded'); img.onerror = () => res('refused'); });
    img.src = 'https://example.invalid/poster.png';
    at.append(img);
    return { ran: window.__ran ?? null, img: await loaded };
  });
  expect(ran).toEqual({ ran: null, img: 'refused' });
  await expect.poll(() => refused(page)).toEqual(expect.arrayContaining([
    'script-src-attr inline', 'script-src-elem inline', 'img-src https://example.invalid/poster.png']));
  // Refused by the page itself: the request is reported failed for the policy and never reaches
  // the network, where the guard's route would have had it.
  expect(failed).toEqual(['https://example.invalid/poster.png csp']);
  expect(routed).toEqual([]);
  expect(host.outside).toEqual(['https://example.invalid/poster.png']);
  host.outside.length = 0;
});
