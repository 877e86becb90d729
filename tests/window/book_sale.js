// Injected by the window smoke test (WK_TRACE=1, WK_TEST_SCRIPT): books one sale through
// the page as a person would — tap the first tile, pay by card — and reports the receipt.
(function () {
  'use strict';
  if (location.protocol !== 'wenu:') return;
  var say = function (text) {
    window.webkit.messageHandlers.wkTest.postMessage(text);
  };
  var button = function (label) {
    var all = document.querySelectorAll('button');
    for (var i = 0; i < all.length; i++) {
      if (all[i].textContent.trim() === label && !all[i].disabled) return all[i];
    }
    return null;
  };
  // Waits for `find` to give an element, then hands it on; gives up after 30 s.
  var when = function (what, find, then) {
    var deadline = Date.now() + 30000;
    var poll = function () {
      var el = find();
      if (el) return then(el);
      if (Date.now() > deadline) return say('timeout ' + what);
      setTimeout(poll, 100);
    };
    poll();
  };
  // The receipt list shows once the start's reload has come that far; the printer
  // setting follows a moment later, and a booking prints only with it loaded.
  when('start', function () { return document.querySelector('.recent'); }, function () {
    setTimeout(sell, 1500);
  });
  var sell = function () {
    var tile = document.querySelector('.tile.click');
    if (!tile) return say('timeout tile');
    tile.click();
    when('card button', function () { return button('Karte'); }, function (card) {
      card.click();
      when('receipt', function () { return document.querySelector('.receipt-ok .rno'); }, function (rno) {
        say('booked ' + rno.textContent.trim());
      });
    });
  };
})();
