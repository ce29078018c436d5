// The index of a zefseg batch report: sorting and filtering the page cards.
//
// Every card carries its page's numbers in data- attributes (status, time,
// counts per kind, lines, skew).  Sorting moves the cards; filtering hides
// them.  The chosen order and filters live in the address (after #), so the
// back button from a page view returns to the same list, and the visible
// order is remembered for the page views' previous and next keys.
(function () {
  "use strict";

  var KINDS = ["text-h", "text-v", "table", "image", "other"];
  var list = document.getElementById("cards");
  var cards = Array.prototype.slice.call(list.children);
  var sortBox = document.getElementById("sort");
  var statusBox = document.getElementById("status");
  var kindBoxes = Array.prototype.slice.call(document.querySelectorAll("input[data-kind]"));
  var noRegionsBox = document.getElementById("no-regions");
  var minSecondsBox = document.getElementById("min-seconds");
  var searchBox = document.getElementById("search");
  var shown = document.getElementById("shown");
  var empty = document.getElementById("empty");

  function num(card, key) {
    var v = card.dataset[key];
    return v === undefined || v === "" ? NaN : Number(v);
  }

  // dataset names data-text-h as textH.
  function datasetKey(kind) {
    return kind.replace(/-([a-z])/g, function (m, c) { return c.toUpperCase(); });
  }

  var pages = cards.map(function (card) {
    var p = {
      card: card,
      i: num(card, "i"),
      status: card.dataset.status,
      name: card.dataset.name || "",
      seconds: num(card, "seconds"),
      regions: num(card, "regions"),
      lines: num(card, "lines"),
      skew: Math.abs(num(card, "skew")),
      kinds: {}
    };
    KINDS.forEach(function (k) { p.kinds[k] = num(card, datasetKey(k)); });
    return p;
  });

  // How far a page stands out from the batch: for each measure, its distance
  // from the median in units of the median absolute deviation, and the
  // largest of them.  Failed pages always come first.
  function median(values) {
    var v = values.filter(function (x) { return isFinite(x); }).sort(function (a, b) { return a - b; });
    if (v.length === 0) return 0;
    var m = v.length >> 1;
    return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  }
  (function scoreUnusual() {
    var ok = pages.filter(function (p) { return p.status === "ok"; });
    var measures = [
      function (p) { return p.seconds; },
      function (p) { return p.regions; },
      function (p) { return p.lines; },
      function (p) { return p.skew; }
    ].concat(KINDS.map(function (k) { return function (p) { return p.kinds[k]; }; }));
    pages.forEach(function (p) { p.unusual = 0; });
    measures.forEach(function (f) {
      var values = ok.map(f);
      var m = median(values);
      var mad = median(values.map(function (x) { return Math.abs(x - m); }));
      var spread = Math.max(mad * 1.4826, Math.abs(m) * 0.05, 1e-6);
      ok.forEach(function (p) {
        var x = f(p);
        if (isFinite(x)) p.unusual = Math.max(p.unusual, Math.abs(x - m) / spread);
      });
    });
    ok.forEach(function (p) { if (p.regions === 0) p.unusual = Infinity; });
  })();

  function failedRank(p) { return p.status === "ok" ? 1 : 0; }
  function desc(f) { return function (a, b) { return (f(b) || 0) - (f(a) || 0) || a.i - b.i; }; }
  function asc(f) { return function (a, b) { return (f(a) || 0) - (f(b) || 0) || a.i - b.i; }; }

  var orders = {
    batch: function (a, b) { return a.i - b.i; },
    unusual: function (a, b) {
      return failedRank(a) - failedRank(b) ||
        (b.unusual === a.unusual ? 0 : b.unusual > a.unusual ? 1 : -1) || a.i - b.i;
    },
    slowest: desc(function (p) { return p.seconds; }),
    fastest: asc(function (p) { return p.seconds; }),
    "regions-desc": desc(function (p) { return p.regions; }),
    "regions-asc": asc(function (p) { return p.regions; }),
    "lines-desc": desc(function (p) { return p.lines; }),
    "lines-asc": asc(function (p) { return p.lines; }),
    skew: desc(function (p) { return isFinite(p.skew) ? p.skew : -1; }),
    name: function (a, b) { return a.name < b.name ? -1 : a.name > b.name ? 1 : a.i - b.i; }
  };
  KINDS.forEach(function (k) { orders[k] = desc(function (p) { return p.kinds[k]; }); });

  function readHash() {
    var state = {};
    location.hash.replace(/^#/, "").split("&").forEach(function (part) {
      var eq = part.indexOf("=");
      if (eq > 0) {
        try {
          state[decodeURIComponent(part.slice(0, eq))] = decodeURIComponent(part.slice(eq + 1));
        } catch (e) { /* a hand-made address: ignore the part */ }
      }
    });
    if (state.sort && orders[state.sort]) sortBox.value = state.sort;
    if (state.status) statusBox.value = state.status;
    var withKinds = (state["with"] || "").split(",");
    kindBoxes.forEach(function (box) { box.checked = withKinds.indexOf(box.dataset.kind) >= 0; });
    noRegionsBox.checked = state.empty === "1";
    minSecondsBox.value = state.slower || "";
    searchBox.value = state.q || "";
  }

  function writeHash() {
    var parts = [];
    function put(key, value) { if (value) parts.push(key + "=" + encodeURIComponent(value)); }
    put("sort", sortBox.value === "unusual" ? "" : sortBox.value);
    put("status", statusBox.value === "all" ? "" : statusBox.value);
    put("with", kindBoxes.filter(function (b) { return b.checked; })
      .map(function (b) { return b.dataset.kind; }).join(","));
    put("empty", noRegionsBox.checked ? "1" : "");
    put("slower", minSecondsBox.value);
    put("q", searchBox.value);
    try {
      history.replaceState(null, "", parts.length ? "#" + parts.join("&") : location.pathname);
    } catch (e) { /* some browsers refuse this for files: the list still works */ }
  }

  function matches(p) {
    var status = statusBox.value;
    if (status !== "all" && p.status !== status) return false;
    for (var k = 0; k < kindBoxes.length; k++) {
      if (kindBoxes[k].checked && !(p.kinds[kindBoxes[k].dataset.kind] > 0)) return false;
    }
    if (noRegionsBox.checked && p.regions !== 0) return false;
    var slower = parseFloat(minSecondsBox.value);
    if (isFinite(slower) && !(p.seconds > slower)) return false;
    var q = searchBox.value.trim().toLowerCase();
    if (q && p.name.toLowerCase().indexOf(q) < 0) return false;
    return true;
  }

  function update(save) {
    var sorted = pages.slice().sort(orders[sortBox.value] || orders.batch);
    var fragment = document.createDocumentFragment();
    var visible = [];
    sorted.forEach(function (p) {
      var show = matches(p);
      p.card.hidden = !show;
      if (show) visible.push(p.card.querySelector("a.name").getAttribute("href"));
      fragment.appendChild(p.card);
    });
    list.appendChild(fragment);
    shown.textContent = visible.length + " of " + pages.length + " pages";
    empty.hidden = visible.length > 0;
    try {
      sessionStorage.setItem("zefseg-report-order", JSON.stringify({
        index: location.pathname,
        pages: visible.map(function (href) { return href.replace(/^pages\//, ""); })
      }));
    } catch (e) { /* storage off: page views fall back to the batch order */ }
    if (save) writeHash();
  }

  [sortBox, statusBox, noRegionsBox].concat(kindBoxes).forEach(function (el) {
    el.addEventListener("change", function () { update(true); });
  });
  [minSecondsBox, searchBox].forEach(function (el) {
    el.addEventListener("input", function () { update(true); });
  });
  window.addEventListener("hashchange", function () { readHash(); update(false); });

  readHash();
  update(false);
  document.documentElement.dataset.ready = "1";
})();
