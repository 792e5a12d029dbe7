// A caller in a real browser: Debian's chromium, headless, driven over the DevTools
// protocol by puppeteer-core, loads the door's page, answers the colour question and
// three questions with the keyboard, and reads each verdict from the terminal's
// buffer. It says what it saw on standard output, one line each:
//   verdict: You are right!        (three of them, in order)
//   ended: The call has ended.     (the page's state after the door's close)
//   call-again: visible
// Arguments: the page's address, the screenshot of the first question (PNG), and
// optionally one of the end of the call. With QTEST_TRUST_TEST_CERTIFICATE=1 the
// browser takes a test's self-signed certificate (https:// through a TLS proxy).
// A failure ends it with a message on standard error and exit code 1.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(join(process.cwd(), 'package.json'));
const puppeteer = require('puppeteer-core');

const [pageAddress, screenshotPath, endScreenshotPath] = process.argv.slice(2);
const browserPath = process.env.QTEST_CHROMIUM || '/usr/bin/chromium';
const stepMs = 20000;
const answerPrompt = 'Enter Answer: [1,2,3,4,<Q>uit to ZENTARIO]?';
const verdicts = ['You are right!', 'Sorry, you are wrong!', 'Timed Out!'];

// The terminal's lines as text, top to bottom.
let lastScreen = null;  // for the message of a wait in vain
async function screenLines(page) {
  lastScreen = await page.evaluate(() => {
    const buffer = window.quandrel.term.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; ++i) lines.push(buffer.getLine(i).translateToString(true));
    return lines;
  });
  return lastScreen;
}

async function until(what, test) {
  const end = Date.now() + stepMs;
  for (;;) {
    const seen = await test();
    if (seen) return seen;
    if (Date.now() > end) throw new Error('waited in vain for ' + what + (lastScreen ? ':\n' + lastScreen.join('\n') : ''));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Types `keys` into the terminal as a caller does, the terminal focused first (a
// screenshot may take the focus away).
async function typeKeys(page, keys) {
  await page.evaluate(() => window.quandrel.term.focus());
  await page.keyboard.type(keys);
}

// The index of the last line that holds `text`, or -1.
function lastLineWith(lines, text) {
  for (let i = lines.length - 1; i >= 0; --i) if (lines[i].includes(text)) return i;
  return -1;
}

// The questions answered so far, as the last RIGHT and WRONG counts on the screen say.
function answeredCount(lines) {
  const counts = lastLineWith(lines, 'RIGHT: ');
  const found = counts < 0 ? null : /RIGHT: (\d+) +WRONG: (\d+)/.exec(lines[counts]);
  return found === null ? -1 : Number(found[1]) + Number(found[2]);
}

// The prompt waits for an answer: it is the last line with anything on it, and
// nothing follows its question mark.
function awaitingAnswer(lines) {
  const filled = lines.filter((line) => line.trim() !== '');
  const last = filled[filled.length - 1] || '';
  return last.trimEnd().endsWith(answerPrompt);
}

async function play(page) {
  await page.goto(pageAddress, { waitUntil: 'load' });
  await until('the WebSocket to open', () => page.evaluate(() => window.quandrel.state === 'connected'));
  await until('the colour question', async () => (await screenLines(page)).some((l) => l.includes('[y/n]')));
  await typeKeys(page, 'y');
  for (let question = 1; question <= 3; ++question) {
    await until('question ' + question, async () => awaitingAnswer(await screenLines(page)));
    if (question === 1) await page.screenshot({ path: screenshotPath });
    const answered = answeredCount(await screenLines(page));
    await typeKeys(page, '1');
    // The next question shows the counts one up; the verdict stands above them.
    const verdict = await until('the verdict on question ' + question, async () => {
      const lines = await screenLines(page);
      if (answeredCount(lines) !== answered + 1) return null;
      const counts = lastLineWith(lines, 'RIGHT: ');
      return lines.slice(0, counts).reverse().map((l) => l.trim()).find((l) => verdicts.includes(l)) || null;
    });
    console.log('verdict: ' + verdict);
  }
  await until('the next question', async () => awaitingAnswer(await screenLines(page)));
  await typeKeys(page, 'q');
  await until('the end of the call', async () => (await screenLines(page)) &&
    page.evaluate(() => window.quandrel.state === 'ended'));
  const lines = await screenLines(page);
  if (lastLineWith(lines, 'Thank you for playing Quandrel!') < 0) throw new Error('no goodbye: ' + lines.join('\n'));
  console.log('ended: ' + (await page.$eval('#call-state', (e) => e.textContent)));
  const button = await page.$eval('#call-again', (e) => (e.hidden ? 'hidden' : 'visible'));
  console.log('call-again: ' + button);
  if (endScreenshotPath) await page.screenshot({ path: endScreenshotPath });
}

const profile = mkdtempSync(join(tmpdir(), 'quandrel-chromium-'));
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
// Chromium's sandbox refuses to run as root (CI runs as root); elsewhere it stays on.
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const trustTestCertificate = process.env.QTEST_TRUST_TEST_CERTIFICATE === '1';
if (trustTestCertificate) flags.push('--ignore-certificate-errors');
let browser = null;
try {
  browser = await puppeteer.launch({ executablePath: browserPath, headless: true, args: flags,
    acceptInsecureCerts: trustTestCertificate,
    defaultViewport: { width: 900, height: 620 }, userDataDir: profile });
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error: ' + error.message));
  await play(page);
} catch (error) {
  console.error('browser caller: ' + error.message);
  process.exitCode = 1;
} finally {
  if (browser !== null) await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
