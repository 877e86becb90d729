// Injected by the window smoke test (WK_TRACE=1, WK_TEST_SCRIPT) and by the browser layout
// test: walks every screen, panel and back-office tab and checks the layout at the
// window's size. Reports through the `wkTest` handler:
//   "layout problem <where>: <what>"  for each fault found,
//   "layout done problems=N views=M"   at the end.
// A fresh data folder starts at the onboarding card; the walk sets the register up through
// the bridge, reloads, walks the register and the back office, pairs the register with
// the host's fake cloud (pairing code ABCD-1234; the host lists guest orders and
// reservations there) and walks the paired header and the guest panels, then turns on
// the PIN lock and reloads once more to see the lock card.
(function () {
  'use strict';
  if (location.protocol !== 'wenu:' && location.protocol !== 'http:') return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.wkTest || !handlers.wk) return;
  var say = function (text) {
    return handlers.wkTest.postMessage(text);
  };
  var problems = Number(sessionStorage.getItem('wk-layout-problems') || 0);
  var views = Number(sessionStorage.getItem('wk-layout-views') || 0);
  var problem = function (where, what) {
    problems++;
    say('layout problem ' + where + ': ' + what);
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
  // Waits until `find` gives something; null after 15 s.
  var until = async function (find) {
    var deadline = Date.now() + 15000;
    for (;;) {
      var found = find();
      if (found) return found;
      if (Date.now() > deadline) return null;
      await sleep(50);
    }
  };
  var visible = function (el) {
    if (!el || !el.getClientRects().length) return false;
    var style = getComputedStyle(el);
    return style.visibility !== 'hidden' && style.display !== 'none';
  };
  var button = function (label, scope) {
    var all = (scope || document).querySelectorAll('button');
    for (var i = 0; i < all.length; i++) {
      if (all[i].textContent.trim() === label && !all[i].disabled && visible(all[i])) return all[i];
    }
    return null;
  };
  // Clicks the button with that text (after waiting for it); a missing one is a fault of
  // the walk, reported like a layout fault so that a changed screen cannot skip checks.
  var tap = async function (label, scope) {
    var b = await until(function () {
      return button(label, scope);
    });
    if (!b) {
      problem('walk', 'no button "' + label + '"');
      return false;
    }
    var before = lineTexts();
    b.click();
    await sleep(250);
    messageInView('after "' + label + '"', before);
    return true;
  };

  // --- The checks -------------------------------------------------------------------
  // The message lines of the screen shown (register or settings).
  var messageLines = function () {
    return Array.prototype.filter.call(document.querySelectorAll('.app .msg, .app .err, .settings .msg, .settings .err'), function (el) {
      return !el.closest('.card, .modal, .printer-box, .set-panel, .bon') && visible(el);
    });
  };
  var lineTexts = function () {
    return messageLines().map(function (el) {
      return el.textContent;
    });
  };
  // After an action, a message line whose text is new lies inside the window: the user
  // must see what the tap did.
  var messageInView = function (where, before) {
    messageLines().forEach(function (el) {
      if (before.indexOf(el.textContent) >= 0) return;
      var r = el.getBoundingClientRect();
      if (r.top < -slack || r.bottom > window.innerHeight + slack) {
        problem(
          where,
          'message line "' + el.textContent.trim().slice(0, 50) + '" out of view (' + Math.round(r.top) + '/' + Math.round(r.bottom) +
            ' in 0/' + window.innerHeight + ')',
        );
      }
    });
  };

  var PANELS =
    '.set-panel, .set-form, .set-cat, .opt-editor, .printer-box, .bon, .recent, .stat, .tile, ' +
    '.card, .opt-card, .paper, .bar, .table-tile, .cust-chip, .open-row, .change';
  var CONTROLS = 'button, input, select, textarea, a, .chip, .badge, .course-chip';
  var slack = 1;
  var describe = function (el) {
    var text = (el.textContent || el.getAttribute('placeholder') || el.getAttribute('aria-label') || '')
      .trim()
      .replace(/\s+/g, ' ')
      .slice(0, 40);
    var cls = el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : '';
    return el.tagName.toLowerCase() + cls + (el.type === 'checkbox' ? '[checkbox]' : '') + ' "' + text + '"';
  };
  var clips = function (el) {
    var s = getComputedStyle(el);
    return s.overflowX !== 'visible' || s.overflowY !== 'visible';
  };
  // Walks up from `el` to the nearest panel; a clipping container on the way (a list
  // with its own scrolling, a cut-off name) ends the check, as it cuts what it holds. A
  // panel that scrolls itself (the ticket, when taller than the window) holds what lies
  // above or below its visible part, but nothing beside it.
  var outside = function (rect, from, where, what) {
    for (var a = from; a && a !== document.body; a = a.parentElement) {
      if (a.matches(PANELS)) {
        var r = a.getBoundingClientRect();
        var upDown = !clips(a);
        if (
          rect.left < r.left - slack ||
          rect.right > r.right + slack ||
          (upDown && rect.top < r.top - slack) ||
          (upDown && rect.bottom > r.bottom + slack)
        ) {
          problem(
            where,
            what +
              ' sticks out of ' +
              describe(a).split(' ')[0] +
              ' (' +
              [rect.left, rect.right, rect.top, rect.bottom].map(Math.round).join('/') +
              ' in ' +
              [r.left, r.right, r.top, r.bottom].map(Math.round).join('/') +
              ')',
          );
        }
        return;
      }
      if (clips(a)) return;
    }
  };
  var words = function (node) {
    var out = [];
    var re = /\S+/g;
    var m;
    while ((m = re.exec(node.data))) out.push([m.index, m.index + m[0].length, m[0]]);
    return out;
  };
  var lineRects = function (range) {
    // A word on one line gives one rect (some engines add empty ones at the edges).
    var rects = range.getClientRects();
    var tops = [];
    for (var i = 0; i < rects.length; i++) {
      if (rects[i].width < 0.5) continue;
      var t = Math.round(rects[i].top);
      if (tops.every(function (x) {
        return Math.abs(x - t) > 3;
      }))
        tops.push(t);
    }
    return tops.length;
  };
  var check = function (where) {
    views++;
    var range = document.createRange();
    // The page itself never scrolls sideways.
    if (document.documentElement.scrollWidth > window.innerWidth + slack) {
      problem(where, 'page wider than the window (' + document.documentElement.scrollWidth + ' > ' + window.innerWidth + ')');
    }
    // Checkboxes: box-sized, caption on the box's line, to its right.
    document.querySelectorAll('input[type=checkbox]').forEach(function (box) {
      if (!visible(box)) return;
      var b = box.getBoundingClientRect();
      if (b.width > 24 || b.height > 24) problem(where, describe(box) + ' is ' + Math.round(b.width) + '×' + Math.round(b.height));
      var label = box.closest('label');
      var caption = label && label.querySelector('span');
      if (!caption) return;
      var first = caption.getClientRects()[0];
      if (!first) return;
      if (first.left < b.right) problem(where, 'caption "' + describe(caption) + '" not right of its checkbox');
      if (first.top > b.bottom || first.bottom < b.top) problem(where, 'caption ' + describe(caption) + ' not on its checkbox\'s line');
    });
    cutText(where);
    // Controls and text inside their panels.
    document.querySelectorAll(CONTROLS).forEach(function (el) {
      if (!visible(el)) return;
      outside(el.getBoundingClientRect(), el.parentElement, where, describe(el));
    });
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!n.data.trim() || !visible(n.parentElement)) continue;
      range.selectNodeContents(n);
      var r = range.getBoundingClientRect();
      if (!r.width) continue;
      outside(r, n.parentElement, where, 'text "' + n.data.trim().slice(0, 40) + '"');
      // Button texts break between words only, and a short label not at all.
      var owner = n.parentElement.closest('button, .pts');
      if (!owner) continue;
      var label = owner.textContent.trim();
      if (label.length <= 24 && owner.firstChild === n && owner.lastChild === n) {
        if (lineRects(range) > 1) problem(where, 'label "' + label + '" breaks');
        continue;
      }
      words(n).forEach(function (w) {
        range.setStart(n, w[0]);
        range.setEnd(n, w[1]);
        if (lineRects(range) > 1) problem(where, 'button word "' + w[2] + '" breaks inside');
      });
    }
  };
  // Text cut short (an ellipsis or a clipped box) while its row still has room: a name
  // gives way only when its row is full. The row is the nearest flex row around it; what
  // is free there is its width less the boxes on the element's line (empty spacers count
  // as free) and their gaps.
  var FREE_ENOUGH = 40;
  var isRow = function (el) {
    var s = getComputedStyle(el);
    return (s.display === 'flex' || s.display === 'inline-flex') && s.flexDirection.indexOf('row') === 0;
  };
  var rowFree = function (el) {
    var row = el.parentElement;
    var child = el;
    while (row && row !== document.body && !isRow(row)) {
      child = row;
      row = row.parentElement;
    }
    if (!row || row === document.body) return 0;
    var s = getComputedStyle(row);
    var inner = row.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    var mine = child.getBoundingClientRect();
    var used = 0;
    var count = 0;
    Array.prototype.forEach.call(row.children, function (c) {
      var cs = getComputedStyle(c);
      if (cs.position === 'absolute' || cs.position === 'fixed' || !visible(c)) return;
      var r = c.getBoundingClientRect();
      if (r.bottom <= mine.top + 1 || r.top >= mine.bottom - 1) return; // another line
      count++;
      if (c.classList.contains('grow') || (!c.textContent.trim() && !c.children.length)) return;
      used += r.width;
    });
    var gap = parseFloat(s.columnGap) || 0;
    return inner - used - gap * Math.max(0, count - 1);
  };
  var cutText = function (where) {
    var all = document.body.querySelectorAll('*');
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (el.scrollWidth <= el.clientWidth + 1 || !el.clientWidth) continue;
      var s = getComputedStyle(el);
      if (s.overflowX !== 'hidden' && s.overflowX !== 'clip') continue;
      if (!el.textContent.trim() || !visible(el) || el.matches('input, textarea, select, pre')) continue;
      var free = rowFree(el);
      if (free >= FREE_ENOUGH) {
        problem(where, describe(el) + ' is cut (' + el.scrollWidth + ' > ' + el.clientWidth + ') while its row has ' + Math.round(free) + ' px free');
      }
    }
  };
  // The number of rows the elements lie in, by their vertical centres.
  var rowCount = function (els) {
    var centres = els.filter(visible).map(function (el) {
      var r = el.getBoundingClientRect();
      return r.top + r.height / 2;
    });
    centres.sort(function (a, b) {
      return a - b;
    });
    return centres.filter(function (c, i) {
      return i === 0 || c - centres[i - 1] > 8;
    }).length;
  };
  // Measured places: paragraphs not larger than their heading, links and course chips
  // in columns.
  var sizeOf = function (el) {
    return parseFloat(getComputedStyle(el).fontSize);
  };
  var column = function (where, what, els, side) {
    var lefts = els.filter(visible).map(function (el) {
      return Math.round(el.getBoundingClientRect()[side || 'left']);
    });
    if (lefts.some(function (x) {
      return Math.abs(x - lefts[0]) > 1;
    }))
      problem(where, what + ' do not line up: ' + lefts.join(', '));
  };
  var measure = function (where) {
    document.querySelectorAll('h1 + p, h2 + p, h3 + p, h4 + p').forEach(function (p) {
      if (!visible(p)) return;
      var h = p.previousElementSibling;
      if (sizeOf(p) > sizeOf(h)) problem(where, 'paragraph ' + sizeOf(p) + ' px under heading "' + h.textContent.trim() + '" of ' + sizeOf(h) + ' px');
    });
    var bon = Array.prototype.filter.call(document.querySelectorAll('.recent li .link.tiny'), function (b) {
      return b.textContent.trim() === 'Bon';
    });
    column(where, 'receipt links', bon);
    column(where, 'course chips', Array.prototype.slice.call(document.querySelectorAll('.tab-lines .course-chip')));
    column(where, 'goods row buttons', Array.prototype.slice.call(document.querySelectorAll('.set-items.goods .row-actions')), 'right');
    // Preformatted text shows its bytes: no ligature joins "Nr." into one sign.
    document.querySelectorAll('pre').forEach(function (pre) {
      if (!visible(pre)) return;
      if (getComputedStyle(pre).fontVariantLigatures !== 'none') problem(where, 'ligatures on in ' + describe(pre).slice(0, 30));
      var walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
      for (var n = walker.nextNode(); n; n = walker.nextNode()) {
        var at = n.data.indexOf('Nr.');
        if (at < 0) continue;
        var r = document.createRange();
        r.setStart(n, at);
        r.setEnd(n, at + 1);
        var one = r.getBoundingClientRect().width;
        r.setEnd(n, at + 3);
        if (r.getBoundingClientRect().width < 2.5 * one) problem(where, '"Nr." drawn as one sign in ' + describe(pre).slice(0, 30));
        break;
      }
    });
    // Small text links tapped by finger have a hit area 32 high.
    document.querySelectorAll('.recent li .link.tiny, .cust-points .link.tiny').forEach(function (link) {
      if (!visible(link)) return;
      var h = link.getBoundingClientRect().height;
      if (h < 32 - 0.5) problem(where, describe(link) + ' is tapped on ' + Math.round(h) + ' px height');
    });
    // A customer's name stays on one line in the ticket's chip.
    document.querySelectorAll('.cust-chip b').forEach(function (name) {
      var r = document.createRange();
      r.selectNodeContents(name);
      if (visible(name) && lineRects(r) > 1) problem(where, 'customer name "' + name.textContent + '" breaks');
    });
    // Dropdowns are drawn like the text fields of their form: as high, white.
    document.querySelectorAll('select').forEach(function (sel) {
      if (!visible(sel)) return;
      var form = sel.closest('.set-form, .set-grid, .prow, .opt-editor');
      var field = form && form.querySelector('input:not([type=checkbox])');
      if (!field || !visible(field)) return;
      var hs = sel.getBoundingClientRect().height;
      var hf = field.getBoundingClientRect().height;
      if (Math.abs(hs - hf) > slack) problem(where, describe(sel) + ' is ' + Math.round(hs) + ' px high beside fields of ' + Math.round(hf) + ' px');
      if (getComputedStyle(sel).backgroundColor !== 'rgb(255, 255, 255)' && !sel.disabled) problem(where, describe(sel) + ' is not white');
    });
    // The header's buttons share one row in a window of the usual width, paired too.
    var actions = Array.prototype.slice.call(document.querySelectorAll('.bar .actions > *'));
    if (window.innerWidth >= 1280 && rowCount(actions) > 1) problem(where, 'header buttons in ' + rowCount(actions) + ' rows');
    // ... beside the heading: the register's bar is as tall paired (with the PIN lock's
    // "Sperren" too) as the unpaired one, measured on the walk's first register view.
    var bar = document.querySelector('.app > .bar');
    var unpaired = Number(sessionStorage.getItem('wk-layout-bar') || 0);
    if (bar && visible(bar) && window.innerWidth >= 1280 && unpaired > 0) {
      var height = bar.getBoundingClientRect().height;
      if (Math.abs(height - unpaired) > slack) problem(where, 'header ' + Math.round(height) + ' px high, ' + Math.round(unpaired) + ' px unpaired');
    }
    // Positions to pay are never hidden in a small box of their own.
    document.querySelectorAll('.lines.pick').forEach(function (list) {
      if (visible(list) && list.scrollHeight > list.clientHeight + slack) {
        problem(where, 'positions to pick scroll inside a box ' + list.clientHeight + ' px high (' + list.scrollHeight + ' px of positions)');
      }
    });
    // A reservation badge lies inside its table, a round one included.
    document.querySelectorAll('.table-tile .tres').forEach(function (badge) {
      if (!visible(badge)) return;
      var tile = badge.closest('.table-tile');
      var b = badge.getBoundingClientRect();
      var t = tile.getBoundingClientRect();
      var inside = b.left >= t.left - slack && b.right <= t.right + slack && b.top >= t.top - slack && b.bottom <= t.bottom + slack;
      if (inside && tile.classList.contains('round')) {
        // The badge's corners lie inside the circle.
        var cx = t.left + t.width / 2;
        var cy = t.top + t.height / 2;
        var radius = t.width / 2 + slack;
        var corners = [[b.left + 4, b.top], [b.right - 4, b.top], [b.left + 4, b.bottom], [b.right - 4, b.bottom]];
        inside = corners.every(function (c) {
          return Math.hypot(c[0] - cx, c[1] - cy) <= radius;
        });
      }
      if (!inside) problem(where, 'reservation badge "' + badge.textContent.trim() + '" sticks out of table ' + tile.querySelector('.tname').textContent);
    });
  };
  // The page's own scroll settles before a check, and each view starts at the top.
  var view = async function (where) {
    await sleep(300);
    // A host that answers (the browser test) may take a picture before the checks go on.
    await say('layout view ' + where);
    check(where);
    measure(where);
  };

  // --- The set-up, through the bridge as the back office would leave it -------------
  var setUp = async function () {
    await call('start_standalone', { venueName: 'Café Layout am Marktplatz' });
    var drinks = await call('save_category', { id: null, name: 'Getränke' });
    var food = await call('save_category', { id: null, name: 'Speisen' });
    var items = [
      [drinks, 'Espresso', 250, 19],
      [drinks, 'Cappuccino mit Hafermilch und extra Schaum', 380, 19],
      [drinks, 'Apfelschorle', 320, 19],
      [food, 'Flammkuchen', 950, 19],
      [food, 'Käsekuchen', 420, 7],
      [food, 'Suppe des Tages', 650, 7],
      [drinks, 'Latte Macchiato', 390, 19],
      [drinks, 'Pfefferminztee', 280, 19],
      [drinks, 'Mineralwasser', 240, 19],
      [food, 'Croissant', 220, 7],
      [food, 'Laugenbrezel', 180, 7],
      [food, 'Gemischter Salat', 790, 7],
    ];
    var ids = [];
    for (var i = 0; i < items.length; i++) {
      var it = items[i];
      ids.push(
        await call('save_item', {
          id: null,
          categoryId: it[0],
          name: it[1],
          priceCents: it[2],
          taxRate: it[3],
          available: true,
        }),
      );
    }
    var group = await call('save_option_group', { id: null, itemId: ids[3], name: 'Größe', kind: 'single', required: true });
    await call('save_option', { id: null, groupId: group, name: 'klein', priceDeltaCents: 0 });
    await call('save_option', { id: null, groupId: group, name: 'groß', priceDeltaCents: 200 });
    var topping = await call('save_option_group', { id: null, itemId: ids[3], name: 'Belag', kind: 'multi', required: false });
    await call('save_option', { id: null, groupId: topping, name: 'Ziegenkäse und Honig', priceDeltaCents: 150 });
    await call('save_option', { id: null, groupId: topping, name: 'Rucola mit Walnüssen', priceDeltaCents: 100 });
    var settings = await call('get_settings');
    settings.table_count = 6;
    settings.loyalty_enabled = true;
    // The receipt's tax number line: "St.-Nr. …" in the preview.
    settings.biz_tax_id = '12/345/67890';
    await call('save_settings', { settings: settings });
    await call('save_customer', {
      id: null,
      name: 'Maria Musterfrau-Schneider',
      phone: '0171 2345678',
      email: 'maria@example.org',
      note: 'Stammgast, mag Hafermilch',
      loyaltyPoints: 250,
    });
    var supplier = await call('supplier_save', { id: null, name: 'Großmarkt Nord', phone: '040 123456', email: '', note: '' });
    await call('save_ingredient', {
      id: null,
      name: 'Hafermilch',
      unit: 'ml',
      packSize: 1000,
      packPriceCents: 199,
      stock: 300,
      lowStock: 2000,
      supplierId: supplier,
      reorderTarget: 6000,
    });
    await call('save_staff', { id: null, name: 'Anna', pin: '1234', role: 'chef', active: true });
    // Table 3 round on the plan, where a reservation's badge shows on it once paired.
    await call('table_layout_set', { label: 'Tisch 3', x: 50, y: 50, shape: 'round' });
  };

  // --- The register ---------------------------------------------------------------
  var tile = function (name) {
    var all = document.querySelectorAll('.tile.click');
    for (var i = 0; i < all.length; i++) if (all[i].textContent.indexOf(name) === 0 || all[i].querySelector('.name').textContent === name) return all[i];
    return null;
  };
  // A tile of another category shows after its category tab.
  var tapTile = async function (name) {
    var t = tile(name);
    var tabs = document.querySelectorAll('.till .tabs .tab');
    for (var i = 0; !t && i < tabs.length; i++) {
      tabs[i].click();
      await sleep(200);
      t = tile(name);
    }
    if (!t) return problem('walk', 'no tile "' + name + '"');
    t.click();
    await sleep(200);
  };
  var addFlammkuchen = async function () {
    await tapTile('Flammkuchen');
    var card = await until(function () {
      return document.querySelector('.opt-card');
    });
    if (!card) return problem('walk', 'no option card');
    await view('option card');
    var pill = Array.prototype.find.call(card.querySelectorAll('.opt-pill'), function (b) {
      return b.textContent.indexOf('groß') === 0;
    });
    if (!pill) return problem('walk', 'no option "groß"');
    pill.click();
    await sleep(200);
    // Both toppings, one tap after the other: the ticket line then shows a long list of
    // options.
    var pills = Array.prototype.filter.call(card.querySelectorAll('.opt-pill'), function (b) {
      return /^(Ziegenkäse|Rucola)/.test(b.textContent);
    });
    for (var i = 0; i < pills.length; i++) {
      pills[i].click();
      await sleep(200);
    }
    await tap('Hinzufügen', card);
  };
  var fillTicket = async function () {
    await tapTile('Espresso');
    await tapTile('Cappuccino mit Hafermilch und extra Schaum');
    await tapTile('Apfelschorle');
    await tapTile('Käsekuchen');
    await addFlammkuchen();
  };
  var bon = function () {
    return document.querySelector('.bon');
  };
  // The split's pay buttons can be brought into the window: with the page scrolled to its
  // end, the ticket's end (every position listed in it, none hidden in a box of its own)
  // lies inside the window.
  var splitInView = function (where) {
    var labels = ['Bar', 'Karte', 'Splitten abbrechen'];
    labels.forEach(function (label) {
      var b = button(label, bon());
      if (!b) return problem(where, 'no "' + label + '"');
      var r = b.getBoundingClientRect();
      if (r.top < -slack || r.bottom > window.innerHeight + slack) {
        problem(where, '"' + label + '" at ' + Math.round(r.top) + '/' + Math.round(r.bottom) + ' out of the window, scrolled to the end');
      }
    });
  };

  // --- Reach: the till's controls in the window, nothing laid over them ---------------
  var inWindow = function (r) {
    return r.top >= -slack && r.bottom <= window.innerHeight + slack && r.left >= -slack && r.right <= window.innerWidth + slack;
  };
  // A tap at the element's centre reaches it: nothing lies over it there.
  var uncovered = function (where, el) {
    var r = el.getBoundingClientRect();
    var hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || !(hit === el || el.contains(hit))) problem(where, describe(el) + ' is covered by ' + (hit ? describe(hit) : 'nothing'));
  };
  // Each element lies wholly in the window and a tap at its centre reaches it; a label
  // names one that is missing.
  var inReach = function (where, els) {
    els.forEach(function (el) {
      if (typeof el === 'string') return problem(where, 'no "' + el + '"');
      var r = el.getBoundingClientRect();
      if (!inWindow(r)) {
        return problem(where, describe(el) + ' at ' + Math.round(r.top) + '/' + Math.round(r.bottom) + ' out of the window (0/' + window.innerHeight + ')');
      }
      uncovered(where, el);
    });
  };
  var FOOT = ['Bar', 'Karte', 'Kunde zuordnen', 'Bon leeren'];
  // The ticket's foot: its pay buttons, "Kunde zuordnen" and "Bon leeren".
  var ticketFoot = function () {
    var all = bon() ? bon().querySelectorAll('button') : [];
    return FOOT.map(function (label) {
      return Array.prototype.find.call(all, function (b) {
        return visible(b) && (b.textContent.trim() === label || (label === 'Kunde zuordnen' && b.textContent.trim().indexOf(label) === 0));
      }) || label;
    });
  };
  // The category tabs and the catalogue's first row of tiles.
  var catalogueTop = function () {
    var tabs = Array.prototype.slice.call(document.querySelectorAll('.till .tabs .tab'));
    var tiles = Array.prototype.slice.call(document.querySelectorAll('.till .grid .tile'));
    var first = tiles.length ? tiles[0].getBoundingClientRect().top : 0;
    return tabs.concat(tiles.filter(function (t) {
      return Math.abs(t.getBoundingClientRect().top - first) < 2;
    }));
  };
  // With no box open, the till is used without scrolling the page: the ticket's foot,
  // the tabs and the first row of tiles lie in the window at the page's top, whatever the
  // number of lines (more than the room holds scroll inside the ticket).
  var tillInReach = async function (where) {
    window.scrollTo(0, 0);
    await view(where);
    inReach(where, ticketFoot().concat(catalogueTop()));
  };
  // With a box open: scrolled down to the till, the whole ticket lies in the window, and
  // it stays (its foot in reach) as the page scrolls on to its end.
  var ticketAtTill = async function (where) {
    var till = document.querySelector('.till');
    if (!till || !bon()) return problem(where, 'no till');
    window.scrollTo(0, till.getBoundingClientRect().top + window.scrollY);
    await sleep(300);
    var r = bon().getBoundingClientRect();
    if (!inWindow(r)) problem(where + ', scrolled to the till', 'ticket at ' + Math.round(r.top) + '/' + Math.round(r.bottom) + ' not whole in the window (0/' + window.innerHeight + ')');
    inReach(where + ', scrolled to the till', ticketFoot());
    window.scrollTo(0, document.documentElement.scrollHeight);
    await sleep(300);
    inReach(where + ', at the page\'s end', ticketFoot());
    window.scrollTo(0, 0);
    await sleep(100);
  };
  // Every control of the till whose centre lies in the window is reached by a tap there.
  var tillUncovered = function (where) {
    var till = document.querySelector('.till');
    var all = Array.prototype.filter.call(till.querySelectorAll(CONTROLS), function (el) {
      if (!visible(el)) return false;
      var r = el.getBoundingClientRect();
      var y = r.top + r.height / 2;
      // Inside a list that scrolls, only what shows in it.
      var box = el.closest('.bon-lines');
      if (box) {
        var b = box.getBoundingClientRect();
        if (y < b.top || y > b.bottom) return false;
      }
      return r.width > 0 && y >= 0 && y <= window.innerHeight;
    });
    if (all.length < 10) problem(where, 'only ' + all.length + ' till controls in the window');
    all.forEach(function (el) {
      uncovered(where, el);
    });
  };

  // --- The ticket's room: its lines in view ------------------------------------------
  // The ticket's lines that show whole: inside the lines' visible part and the window.
  var ticketRows = function () {
    return Array.prototype.slice.call(document.querySelectorAll('.bon .bon-lines .lines > li'));
  };
  var showsWhole = function (row) {
    var box = row.closest('.bon-lines').getBoundingClientRect();
    var r = row.getBoundingClientRect();
    return r.top >= box.top - slack && r.bottom <= box.bottom + slack && inWindow(r);
  };
  var enoughLines = function (where, least) {
    var shown = ticketRows().filter(showsWhole).length;
    if (shown < least) problem(where, shown + ' of the ticket\'s lines show whole at the page\'s top, not ' + least);
  };
  // The line of that item, just added or changed, shows whole in the ticket.
  var lineInView = function (where, name) {
    var row = ticketRows().find(function (li) {
      var ln = li.querySelector('.ln');
      return ln && ln.textContent === name;
    });
    if (!row) return problem(where, 'no line "' + name + '"');
    if (!showsWhole(row)) {
      var r = row.getBoundingClientRect();
      var box = row.closest('.bon-lines').getBoundingClientRect();
      problem(where, 'the line "' + name + '" at ' + Math.round(r.top) + '/' + Math.round(r.bottom) + ' outside the lines\' view ' +
        Math.round(box.top) + '/' + Math.round(box.bottom));
    }
  };
  // The ticket's buttons with these texts, enabled or not.
  var bonButtons = function (labels) {
    var all = bon() ? bon().querySelectorAll('button') : [];
    return labels.map(function (label) {
      return Array.prototype.find.call(all, function (b) {
        return visible(b) && b.textContent.trim() === label;
      }) || label;
    });
  };
  var rabatt = function () {
    var all = document.querySelectorAll('.bon .extras input');
    return all.length ? all[0] : null;
  };
  // A pad opened at the page's top brings its buttons into the window.
  var padInReach = async function (opener, where, labels) {
    window.scrollTo(0, 0);
    await sleep(200);
    await tap(opener, bon());
    await sleep(300);
    await view(where);
    inReach(where, bonButtons(labels));
  };
  // With a customer four lines show at the page's top, with a discount as well three;
  // each pad opened then shows its buttons.
  var roomWithCustomer = async function () {
    await tap('Kunde zuordnen (Treuepunkte)', bon());
    var entry = await until(function () {
      return document.querySelector('.cust-list button');
    });
    if (!entry) return problem('walk', 'no customer to choose');
    entry.click();
    await sleep(300);
    window.scrollTo(0, 0);
    await view('register, four lines, customer');
    enoughLines('register, four lines, customer', 4);
    if (!rabatt()) return problem('walk', 'no field "Rabatt %"');
    type(rabatt(), '10');
    await sleep(200);
    window.scrollTo(0, 0);
    await view('register, four lines, customer, discount');
    enoughLines('register, four lines, customer, discount', 3);
    await padInReach('Bar', 'cash pad, customer, discount', ['Zurück', 'Bar kassieren']);
    await tap('Zurück', bon());
    await padInReach('Rechnung splitten', 'split by persons, customer, discount', ['Bar', 'Karte', 'Gutschein einlösen', 'Splitten abbrechen']);
    await tap('Nach Positionen', bon());
    await sleep(300);
    inReach('split by positions, customer, discount', bonButtons(['Bar', 'Karte', 'Splitten abbrechen']));
    await tap('Splitten abbrechen', bon());
    await padInReach('Mit Gutschein zahlen', 'voucher pad, customer, discount', ['Zurück', 'Prüfen']);
    await tap('Zurück', bon());
    type(rabatt(), '');
    var remove = document.querySelector('.bon .cust-x');
    if (remove) remove.click();
    await sleep(200);
    window.scrollTo(0, 0);
  };
  // A long tab, more positions than the ticket has room for: scrolled to the till, the
  // ticket reaches down to the window's bottom, its positions scrolling inside it.
  var longTab = async function () {
    for (var k = 0; k < TWELVE.length; k++) await tapTile(TWELVE[k]);
    await tap('Runde legen', bon());
    await sleep(300);
    var where = 'table, long tab';
    var till = document.querySelector('.till');
    window.scrollTo(0, till.getBoundingClientRect().top + window.scrollY);
    await view(where);
    var laid = document.querySelector('.bon .bon-lines');
    if (!laid || laid.scrollHeight <= laid.clientHeight + slack) return problem(where, 'the positions fit the ticket: nothing to check');
    var r = bon().getBoundingClientRect();
    if (r.bottom < window.innerHeight - 16 - slack || r.bottom > window.innerHeight + slack) {
      problem(where, 'the ticket ends at ' + Math.round(r.bottom) + ', not within 16 px of the window\'s bottom (' + window.innerHeight + ')');
    }
    window.scrollTo(0, 0);
  };

  // Answers the page's next call of `cmd` with `reply` instead of the back end: the walk's
  // way to message texts of any length. False when the bridge cannot be stood in for.
  var answerOnce = function (cmd, reply) {
    var wk = window.webkit.messageHandlers.wk;
    var real = wk.postMessage;
    var stand = function (text) {
      if (JSON.parse(text).cmd !== cmd) return real.call(wk, text);
      wk.postMessage = real;
      return Promise.resolve(JSON.stringify(reply));
    };
    try {
      wk.postMessage = stand;
    } catch (e) {
      return false;
    }
    return window.webkit.messageHandlers.wk.postMessage === stand;
  };
  var words40 = 'Der Drucker an der Theke meldet sich nicht: Papier, Kabel und Strom prüfen, dann erneut drucken. ';
  var LONG_INFO = ('Testseite gedruckt. ' + words40 + words40 + words40 + words40).trim();
  var LONG_ERROR = ('Druck fehlgeschlagen: ' + words40 + words40 + words40 + words40).trim();
  // Both lines at once, each with a text of about four lines at 900 px: they lie in their
  // slot, the info line above the error line, each across the width; they move no control
  // of the till and lie over none; a tap opens a line whole and the next closes it.
  var bothLines = async function (panelButton) {
    var where = 'both lines with long texts';
    var box = function () {
      return document.querySelector('.printer-box');
    };
    panelButton.click();
    await sleep(300);
    window.scrollTo(0, 0);
    var places = tillPlaces();
    panelButton.click();
    await until(box);
    if (!answerOnce('test_print', { ok: LONG_INFO })) return problem(where, 'the walk cannot answer for the page');
    await tap('Testdruck', box());
    answerOnce('set_printer', { err: LONG_ERROR });
    await tap('Speichern', box());
    panelButton.click();
    await sleep(300);
    window.scrollTo(0, 0);
    await view(where);
    var info = document.querySelector('.app .notes .msg');
    var error = document.querySelector('.app .notes .err');
    if (!info || !error || info.textContent !== LONG_INFO || error.textContent !== LONG_ERROR) {
      return problem(where, 'the lines do not show the long texts');
    }
    var slot = document.querySelector('.app .notes').getBoundingClientRect();
    var ri = info.getBoundingClientRect();
    var re = error.getBoundingClientRect();
    if (ri.bottom > re.top + slack) problem(where, 'the info line is not above the error line');
    [ri, re].forEach(function (r) {
      if (r.width < slot.width - slack) problem(where, 'a line ' + Math.round(r.width) + ' px wide in a slot of ' + Math.round(slot.width));
    });
    var now = tillPlaces();
    if (now.join() !== places.join()) problem(where, 'the lines moved the catalogue and ticket from ' + places.join('/') + ' to ' + now.join('/'));
    tillUncovered(where);
    // The error read whole: a tap opens it, all of it shown; the next tap folds it again.
    var folded = re.height;
    error.click();
    await sleep(200);
    var opened = error.getBoundingClientRect();
    if (opened.height < 2 * folded || error.scrollHeight > error.clientHeight + slack || !inWindow(opened)) {
      problem(where, 'the tapped error line does not show its whole text (' + Math.round(opened.height) + ' px high)');
    }
    await view(where + ', error opened');
    error.click();
    await sleep(200);
    if (Math.abs(error.getBoundingClientRect().height - folded) > slack) problem(where, 'a second tap does not fold the error line');
  };

  // Types into a field as a person would, so that the page's state sees it.
  var type = function (input, text) {
    var setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // Where the catalogue and the ticket lie on the page.
  var tillPlaces = function () {
    return ['.till .grid', '.bon'].map(function (sel) {
      var el = document.querySelector(sel);
      return el ? Math.round(el.getBoundingClientRect().top + window.scrollY) : null;
    });
  };
  // A refused and then a booked cash movement: an error line appears, then gives way to an
  // info line, and neither moves the catalogue or the ticket.
  var cashMovementLines = async function () {
    var amount = function () {
      var all = document.querySelectorAll('.printer-box .prow input');
      for (var i = 0; i < all.length; i++) if (all[i].placeholder === '0,00') return all[i];
      return null;
    };
    // The fields come once the shift is open, which on a loaded machine takes a moment.
    if (!(await until(amount))) return problem('walk', 'no cash movement amount');
    var places = tillPlaces();
    var steps = [
      ['5O', 'panel Kassensturz, refused amount'],
      ['5,00', 'panel Kassensturz, cash in'],
    ];
    for (var i = 0; i < steps.length; i++) {
      // As a person meets the panel: at the top of the page, the field in reach.
      window.scrollTo(0, 0);
      type(amount(), steps[i][0]);
      await sleep(100);
      await tap('Einlage');
      await sleep(300);
      await view(steps[i][1]);
      var now = tillPlaces();
      if (now.join() !== places.join()) {
        problem(steps[i][1], 'the message line moved the catalogue and ticket from ' + places.join('/') + ' to ' + now.join('/'));
      }
    }
    if (!messageLines().length) problem('panel Kassensturz', 'no message line after a cash movement');
  };

  var TWELVE = ['Espresso', 'Cappuccino mit Hafermilch und extra Schaum', 'Apfelschorle', 'Latte Macchiato', 'Pfefferminztee',
    'Mineralwasser', 'Käsekuchen', 'Suppe des Tages', 'Croissant', 'Laugenbrezel', 'Gemischter Salat'];
  var walkRegister = async function () {
    var bar = document.querySelector('.app > .bar');
    if (bar) sessionStorage.setItem('wk-layout-bar', String(bar.getBoundingClientRect().height));
    await view('register, empty ticket');
    for (var f = 0; f < 4; f++) await tapTile(TWELVE[f === 3 ? 6 : f]);
    await tillInReach('register, four lines');
    await roomWithCustomer();
    await addFlammkuchen();
    await view('register, ticket');
    await tap('Bar', bon());
    await view('cash pad');
    await tap('Zurück', bon());
    await tap('Rechnung splitten', bon());
    await view('split by persons');
    await tap('Nach Positionen', bon());
    await view('split by positions');
    await tap('Splitten abbrechen', bon());
    await tap('Mit Gutschein zahlen', bon());
    await view('voucher pad');
    await tap('Zurück', bon());
    await tap('Kunde zuordnen (Treuepunkte)', bon());
    await view('customer picker');
    await tap('+ Neuer Kunde', bon());
    await view('new customer');
    await tap('Zurück', bon());
    var entry = await until(function () {
      return document.querySelector('.cust-list button');
    });
    if (entry) entry.click();
    await view('customer chosen');
    // Points redeemed once with enough left for a second block: both point actions show.
    await tap('100 P = −5 €', bon());
    await view('customer, points redeemed');
    await tap('Karte', bon());
    await until(function () {
      return document.querySelector('.receipt-ok');
    });
    await view('booked');
    // The booked receipt's preview, in the font of the preformatted text.
    var recent = document.querySelector('.recent');
    if (recent && (await tap('Bon', recent)) && (await until(function () {
      return document.querySelector('.paper');
    }))) {
      await view('receipt preview');
      await tap('Schließen', document.querySelector('.modal'));
    }
    // A long ticket, more lines than the small window has room for.
    for (var k = 0; k < TWELVE.length; k++) {
      await tapTile(TWELVE[k]);
      lineInView('register, adding lines', TWELVE[k]);
    }
    await addFlammkuchen();
    lineInView('register, adding lines', 'Flammkuchen');
    // One more of the first line, which the new ones pushed out of the lines' view.
    await tapTile(TWELVE[0]);
    lineInView('register, a line\'s quantity up', TWELVE[0]);
    await tillInReach('register, twelve lines');

    var panels = ['Gutschein', 'Drucker', 'Kassensturz', 'Tische'];
    for (var i = 0; i < panels.length; i++) {
      var label = panels[i];
      var b = await until(function () {
        var all = document.querySelectorAll('.bar button');
        for (var j = 0; j < all.length; j++) {
          if (all[j].textContent.trim().indexOf(label) === 0 && !all[j].disabled) return all[j];
        }
        return null;
      });
      if (!b) {
        problem('walk', 'no panel button "' + label + '"');
        continue;
      }
      b.click();
      await view('panel ' + label);
      await ticketAtTill('panel ' + label);
      if (label === 'Drucker') {
        await bothLines(b);
        continue;
      }
      if (label === 'Kassensturz') {
        var floatField = document.querySelector('.printer-box input');
        if (floatField) {
          await tap('Schicht öffnen');
          await view('panel Kassensturz, open shift');
          await cashMovementLines();
          await tap('X-Bericht');
          if (await until(function () {
            return document.querySelector('.paper');
          })) {
            await view('text window');
            await tap('Schließen', document.querySelector('.modal'));
          }
        }
      }
      if (label !== 'Tische') {
        b.click();
        await sleep(200);
      }
    }
    await tap('Bon leeren', bon());
    // A table with five positions: a round, then the split by positions.
    var t1 = await until(function () {
      return document.querySelector('.table-tile:not(.ptile)') || document.querySelector('.table-tile');
    });
    if (!t1) return problem('walk', 'no table tile');
    t1.click();
    await sleep(300);
    await fillTicket();
    var courses = document.querySelectorAll('.bon .course-btn');
    [0, 3].forEach(function (k) {
      if (courses[k]) courses[k].click();
    });
    await sleep(200);
    await view('table, new round');
    await tap('Runde legen', bon());
    await sleep(300);
    await view('table, round laid');
    // What lies on the table shows among the ticket's lines, not in a small box of its own;
    // in the large window all of it without scrolling.
    var tabList = document.querySelector('.bon .tab-lines');
    var laid = document.querySelector('.bon .bon-lines');
    if (!tabList || !laid) problem('table, round laid', 'no positions on the table');
    else if (clips(tabList)) problem('table, round laid', 'the table\'s positions scroll in a box of their own');
    else if (window.innerHeight >= 800 && laid.scrollHeight > laid.clientHeight + slack) {
      problem('table, round laid', 'the table\'s positions scroll inside a box ' + laid.clientHeight + ' px high');
    }
    await tap('Rechnung splitten', bon());
    await tap('Nach Positionen', bon());
    // The pay buttons wait for a pick: one position picked, as staff would.
    var pick = await until(function () {
      return document.querySelector('.bon .pickb');
    });
    if (pick) pick.click();
    else problem('table, split by positions', 'no position to pick');
    await sleep(200);
    window.scrollTo(0, document.documentElement.scrollHeight);
    await view('table, split by positions');
    splitInView('table, split by positions');
    window.scrollTo(0, 0);
    await tap('Splitten abbrechen', bon());
    await longTab();
  };

  // --- The back office --------------------------------------------------------------
  var OPENERS = ['+ Kategorie', 'umbenennen', '+ Artikel', 'bearbeiten', 'Optionen', 'Rezept', '+ Zutat', '+ Lieferant',
    'Bestellvorschlag', 'Zugang', 'Verlauf', '+ Kunde', '+ Mitarbeiter'];
  var walkSettings = async function () {
    var settingsButton = await until(function () {
      return button('Einstellungen');
    });
    if (!settingsButton) return problem('walk', 'no "Einstellungen"');
    settingsButton.click();
    var tabs = await until(function () {
      return document.querySelector('.set-tabs');
    });
    if (!tabs) return problem('walk', 'no settings tabs');
    await sleep(500);
    var titles = Array.prototype.map.call(tabs.querySelectorAll('button'), function (b) {
      return b.textContent.trim();
    });
    for (var i = 0; i < titles.length; i++) {
      await tap(titles[i], tabs);
      await view('settings ' + titles[i]);
      for (var k = 0; k < OPENERS.length; k++) {
        var opener = button(OPENERS[k], document.querySelector('.settings'));
        if (!opener) continue;
        opener.click();
        await view('settings ' + titles[i] + ', ' + OPENERS[k]);
        var cancel = button('Abbrechen', document.querySelector('.settings'));
        if (cancel) {
          cancel.click();
          await sleep(200);
        }
      }
    }
    await tap('Zurück zur Kasse');
  };

  var finish = function () {
    sessionStorage.removeItem('wk-layout-problems');
    sessionStorage.removeItem('wk-layout-views');
    sessionStorage.removeItem('wk-layout-bar');
    sessionStorage.removeItem('wk-layout-phase');
    say('layout done problems=' + problems + ' views=' + views);
  };
  var reload = function (phase) {
    sessionStorage.setItem('wk-layout-problems', String(problems));
    sessionStorage.setItem('wk-layout-views', String(views));
    sessionStorage.setItem('wk-layout-phase', phase);
    location.reload();
  };

  // --- A paired register: its header and the guest panels ---------------------------
  var headerButton = function (prefix) {
    var all = document.querySelectorAll('.bar .actions button');
    for (var j = 0; j < all.length; j++) if (all[j].textContent.trim().indexOf(prefix) === 0) return all[j];
    return null;
  };
  var openPanel = async function (prefix, where) {
    var b = await until(function () {
      return headerButton(prefix);
    });
    if (!b) return problem('walk', 'no header button "' + prefix + '"'), null;
    b.click();
    await view(where);
    await ticketAtTill(where);
    return b;
  };
  var walkPaired = async function () {
    await view('paired register');
    for (var f = 0; f < 4; f++) await tapTile(TWELVE[f]);
    await tillInReach('paired register, four lines');
    // The guest lists come with the first poll after the start.
    await until(function () {
      var b = headerButton('Bestellungen');
      return b && /\(\d+\)/.test(b.textContent) ? b : null;
    });
    var orders = await openPanel('Bestellungen', 'panel Bestellungen');
    // A delivery taken over becomes a job with its driver's note.
    var delivery = Array.prototype.find.call(document.querySelectorAll('.guest-entry'), function (e) {
      return e.textContent.indexOf('Lieferung') >= 0;
    });
    if (delivery) await tap('Übernehmen', delivery);
    else problem('walk', 'no delivery among the guest orders');
    if (orders) orders.click();
    await sleep(200);
    var jobs = await openPanel('Abholung', 'panel Abholung');
    if (jobs) jobs.click();
    await sleep(200);
    var reservations = await openPanel('Reservierungen', 'panel Reservierungen');
    if (reservations) reservations.click();
    await sleep(200);
    var tables = await openPanel('Tische', 'paired, tables list');
    if (tables) {
      await tap('Plan');
      await view('paired, tables plan');
      await tap('Liste');
      tables.click();
      await sleep(200);
    }
  };

  var run = async function () {
    var phase = sessionStorage.getItem('wk-layout-phase') || 'start';
    var screen = await until(function () {
      return document.querySelector('.card.pair, .app');
    });
    if (!screen) return problem('walk', 'no screen'), finish();
    await sleep(800);
    if (phase === 'start') {
      await view(document.querySelector('.app') ? 'register before set-up' : 'onboarding');
      await setUp();
      return reload('register');
    }
    // The register's tiles, and a moment for the start's sync and refreshes to settle.
    var tiles = async function () {
      var found = await until(function () {
        return document.querySelector('.app .tile.click');
      });
      if (!found) problem('walk', phase + ': register without tiles');
      else await sleep(1200);
      return found;
    };
    if (phase === 'register') {
      if (!(await tiles())) return finish();
      await walkRegister();
      await walkSettings();
      try {
        await call('pair', { code: 'ABCD-1234' });
      } catch (e) {
        problem('walk', 'pairing with the host\'s cloud: ' + (e && e.message ? e.message : e));
      }
      return reload('paired');
    }
    if (phase === 'paired') {
      if (!(await tiles())) return finish();
      await walkPaired();
      var settings = await call('get_settings');
      settings.pin_lock = true;
      await call('save_settings', { settings: settings });
      return reload('lock');
    }
    await until(function () {
      return document.querySelector('.staff-tile');
    });
    await view('lock card');
    // A second tap on the chosen tile (a real tap focuses it) clears the PIN and gives the
    // PIN field the focus back.
    var anna = button('Anna');
    if (!anna) return problem('walk', 'no staff tile "Anna"'), finish();
    anna.click();
    var pin = await until(function () {
      return document.querySelector('.card input.code');
    });
    if (!pin) return problem('walk', 'no PIN field'), finish();
    type(pin, '12');
    await sleep(100);
    anna.focus();
    anna.click();
    await sleep(200);
    if (pin.value !== '' || document.activeElement !== pin) {
      problem('lock card', 'after a second tap on the tile the PIN reads "' + pin.value + '"' + (document.activeElement === pin ? '' : ', the focus is off the PIN field'));
    }
    type(pin, '1234');
    await tap('Anmelden');
    if (await until(function () {
      return document.querySelector('.app .tile.click');
    })) {
      await sleep(800);
      await view('paired register, PIN lock on');
    } else problem('walk', 'no register after the login');
    finish();
  };
  run().catch(function (e) {
    problem('walk', String(e && e.message ? e.message : e));
    finish();
  });
})();
