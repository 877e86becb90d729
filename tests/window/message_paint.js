// Injected by the window smoke test (WK_TRACE=1, WK_TEST_SCRIPT): writes the register's
// message lines as a person would (an error alone, an info after a storno, an error under
// it) and reports each line's box, so that the test can compare the screen itself before
// and after. The page shows what it wrote; whether the engine painted it only the screen
// tells. Reports through the `wkTest` handler:
//   "paint before <step>"                       the screen is about to change,
//   "paint after <step> <msg|err> x y w h"      the line is written, its box in the window,
//   "paint done" or "paint failed <why>".
// After each report the page waits for the test's sign that it has captured the screen: a
// customer named "captured <step> before|after" in the register's file, which the test
// adds through wk-invoke.
(function () {
  'use strict';
  if (location.protocol !== 'wenu:') return;
  var handlers = window.webkit.messageHandlers;
  var say = function (text) {
    handlers.wkTest.postMessage(text);
  };
  var call = function (cmd, args) {
    return handlers.wk.postMessage(JSON.stringify({ cmd: cmd, args: args || {} })).then(function (text) {
      var reply = JSON.parse(text);
      if ('err' in reply) throw new Error(cmd + ': ' + reply.err);
      return reply.ok;
    });
  };
  var sleep = function (ms) {
    return new Promise(function (done) {
      setTimeout(done, ms);
    });
  };
  // Waits until `find` gives something; the test's own time-out ends a run that hangs.
  var until = async function (find) {
    for (;;) {
      var found = await find();
      if (found) return found;
      await sleep(100);
    }
  };
  var button = function (label, scope) {
    var all = (scope || document).querySelectorAll('button');
    for (var i = 0; i < all.length; i++) {
      if (all[i].textContent.trim() === label && !all[i].disabled) return all[i];
    }
    return null;
  };
  var type = function (input, text) {
    var setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // Waits for the test's sign that it captured the screen.
  var captured = function (name) {
    return until(function () {
      return call('customer_list').then(function (list) {
        return list.some(function (c) {
          return c.name === 'captured ' + name;
        });
      });
    });
  };
  var frames = function () {
    return new Promise(function (done) {
      requestAnimationFrame(function () {
        requestAnimationFrame(done);
      });
    });
  };

  // One step: the screen before, the action, the new line's box after.
  var step = async function (name, kind, text, act) {
    say('paint before ' + name);
    await captured(name + ' before');
    await act();
    var line = await until(function () {
      var el = document.querySelector('.app .notes .' + kind);
      return el && el.textContent.indexOf(text) >= 0 ? el : null;
    });
    await frames();
    await sleep(300);
    var r = line.getBoundingClientRect();
    say('paint after ' + name + ' ' + kind + ' ' + [r.left, r.top, r.width, r.height].map(Math.round).join(' '));
    await captured(name + ' after');
  };
  var bon = function () {
    return document.querySelector('.bon');
  };
  // "Bar kassieren" with a typed mistake in "Gegeben": the till refuses it.
  var refuseCash = async function () {
    if (!document.querySelector('.bon .given input')) {
      document.querySelector('.tile.click').click();
      (await until(function () {
        return button('Bar', bon());
      })).click();
    }
    type(await until(function () {
      return document.querySelector('.bon .given input');
    }), 'abc');
    (await until(function () {
      return button('Bar kassieren', bon());
    })).click();
  };

  var run = async function () {
    // The start's reload is through once the receipt list shows.
    await until(function () {
      return document.querySelector('.recent') && document.querySelector('.tile.click');
    });
    document.querySelector('.tile.click').click();
    (await until(function () {
      return button('Karte', bon());
    })).click();
    await until(function () {
      return document.querySelector('.receipt-ok');
    });
    window.scrollTo(0, 0);
    var refused = 'Keine gültige Zahl: „abc“.';
    await step('error alone', 'err', refused, refuseCash);
    await step('info after a storno', 'msg', 'storniert', async function () {
      (await until(function () {
        return button('stornieren', document.querySelector('.recent'));
      })).click();
    });
    await step('error under the info', 'err', refused, refuseCash);
    say('paint done');
  };
  run().catch(function (e) {
    say('paint failed ' + (e && e.message ? e.message : e));
  });
})();
