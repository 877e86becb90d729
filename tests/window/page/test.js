// Checks the window's bridge, guard and policy from inside the page. Each check writes
// one console line "WK-TEST ok|FAIL <name>"; the smoke test reads them from the log.
const CSP =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " +
  'connect-src \'self\' ipc: http://ipc.localhost';
let failures = 0;

function check(name, passed, detail) {
  if (!passed) failures += 1;
  console.log(`WK-TEST ${passed ? 'ok' : 'FAIL'} ${name}${passed ? '' : ': ' + detail}`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const send = (message) => window.webkit.messageHandlers.wk.postMessage(message);
const call = async (cmd, args = {}) => JSON.parse(await send(JSON.stringify({ cmd, args })));
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function expectAnswer(name, got, want) {
  const answer = await got;
  check(name, same(answer, want), JSON.stringify(answer));
}

async function commands() {
  const status = await call('status');
  check('status answers through the bridge', status.ok && status.ok.paired === false, JSON.stringify(status));
  await expectAnswer('unknown command', call('no_such_cmd'), { err: 'Command no_such_cmd not found' });
  const bad = await call('backup_db', { path: 5 });
  check('argument refusal', typeof bad.err === 'string' && bad.err.startsWith('invalid args `path`'), JSON.stringify(bad));
  await expectAnswer('message that is no JSON', send('{nope').then(JSON.parse), { err: 'Nachricht ist kein JSON.' });
  await expectAnswer('message without cmd', send('{"args":{}}').then(JSON.parse), { err: 'Feld "cmd" fehlt.' });
  await expectAnswer('message that is no text', send({ cmd: 'status' }).then(JSON.parse), { err: 'Nachricht ist kein JSON.' });
  // Several calls at once each get their own answer.
  const many = await Promise.all([1, 2, 3, 4, 5, 6].map(() => call('print_queue_count')));
  check('parallel calls', many.every((a) => same(a, { ok: 0 })), JSON.stringify(many));
}

async function shell() {
  await expectAnswer('ungranted shell command', call('plugin:fs|read_file', { path: '/etc/passwd' }), {
    err: 'Command plugin:fs|read_file not allowed',
  });
  await expectAnswer('window title', call('plugin:window|title'), { ok: 'Wenu Kasse' });
  await expectAnswer('inner size', call('plugin:window|inner_size'), { ok: { width: 1280, height: 820 } });
  await expectAnswer('not maximised', call('plugin:window|is_maximized'), { ok: false });
  await expectAnswer('scale factor', call('plugin:window|scale_factor'), { ok: 1 });
  for (const url of ['file:///etc/passwd', '/etc/passwd', 'javascript:alert(1)', 'https:evil', 'wenu://app/x']) {
    await expectAnswer(`opener refuses ${url}`, call('plugin:opener|open_url', { url }), {
      err: `Not allowed to open url ${url}`,
    });
  }
  const kind = await call('plugin:dialog|message', { message: 'x', kind: 'question' });
  check('message box with an unknown kind', typeof kind.err === 'string' && kind.err.includes('`kind`'), JSON.stringify(kind));

  // A message box answers later without holding up other calls; the smoke test closes it.
  const box = call('plugin:dialog|message', { message: 'Test?', title: 'wk-test-frage', kind: 'warning', buttons: 'OkCancel' });
  const meanwhile = await call('print_queue_count');
  check('commands answer while a box is open', same(meanwhile, { ok: 0 }), JSON.stringify(meanwhile));
  console.log('WK-TEST dialog-open');
  await expectAnswer('closing a message box counts as Cancel', box, { ok: 'Cancel' });
}

async function assets() {
  const page = await fetch('/index.html');
  check('policy sent as header', page.headers.get('content-security-policy') === CSP, page.headers.get('content-security-policy'));
  check('page type', (page.headers.get('content-type') || '').startsWith('text/html'), page.headers.get('content-type'));
  const script = await fetch('/test.js');
  check('script type', (script.headers.get('content-type') || '').startsWith('text/javascript'), script.headers.get('content-type'));
  const missing = await fetch('/missing.txt');
  check('unknown path is 404', missing.status === 404, String(missing.status));
  let reached = true;
  try {
    await fetch('http://127.0.0.1:9/');
  } catch {
    reached = false;
  }
  check('other origins are out of reach', !reached, 'fetch went through');
  check('inline script blocked', window.inlineRan === undefined, 'it ran');
  check('inline style applies', document.getElementById('styled').offsetWidth === 37, 'wrong width');
  check('style sheet applies', document.getElementById('sheet').offsetWidth === 23, 'wrong width');
  const dot = document.getElementById('dot');
  if (!dot.complete) await new Promise((r) => dot.addEventListener('load', r, { once: true }));
  check('data: image shown', dot.naturalWidth === 1, String(dot.naturalWidth));
}

function storage() {
  const runs = Number(localStorage.getItem('wk_window_test_runs') || '0') + 1;
  localStorage.setItem('wk_window_test_runs', String(runs));
  console.log(`WK-TEST storage-run ${runs}`);
}

async function guard() {
  check('window.open opens nothing', window.open('wenu://popup/index.html') === null, 'got a window');
  window.location.href = 'wenu://elsewhere/index.html';
  await sleep(300);
  window.location.href = 'http://127.0.0.1:8/';
  await sleep(300);
  const frame = document.createElement('iframe');
  frame.src = 'wenu://elsewhere/index.html';
  document.body.appendChild(frame);
  await sleep(300);
  check('page survives navigation attempts', location.href === 'wenu://app/index.html', location.href);
}

async function main() {
  try {
    storage();
    await commands();
    await assets();
    await shell();
    await guard();
  } catch (e) {
    check('no exception', false, String(e));
  }
  console.log(`WK-TEST done failures=${failures}`);
}

main();
