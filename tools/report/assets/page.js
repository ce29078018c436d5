// The view of one page in a zefseg batch report: zoom, layer switches,
// what is under the pointer, the region table, and keys for the next page.
//
// The overlay and the table are already in the page; this script reads the
// page's data from the JSON in <script id="page-data"> (never fetched: the
// report works from disk) to describe what the pointer is over.
(function () {
  "use strict";

  var data = JSON.parse(document.getElementById("page-data").textContent);
  var stage = document.getElementById("stage");
  var canvas = document.getElementById("canvas");
  var img = document.getElementById("page-img");
  var overlay = document.getElementById("overlay");
  var tooltip = document.getElementById("tooltip");
  var info = document.getElementById("info");
  var zoomLevel = document.getElementById("zoom-level");
  var pageW = Number(canvas.dataset.w) || 1;
  var pageH = Number(canvas.dataset.h) || 1;

  // ---- Layers ------------------------------------------------------------

  var layerKeys = { i: "show-image", r: "show-regions", o: "show-order", l: "show-lines" };
  function applyLayer(box) {
    var target = document.getElementById(box.dataset.layer);
    if (target) target.classList.toggle("hidden", !box.checked);
  }
  Array.prototype.forEach.call(document.querySelectorAll("input[data-layer]"), function (box) {
    box.addEventListener("change", function () { applyLayer(box); });
    applyLayer(box);
  });

  // ---- Zoom --------------------------------------------------------------
  // The zoom is screen pixels per page pixel.  "Fit" shows the whole page in
  // the stage; past the resolution of the view picture, the full-resolution
  // picture takes its place.

  var zoom = null;  // null: fit
  var fullLoaded = false;
  function fitZoom() {
    var roomW = stage.clientWidth - 24, roomH = stage.clientHeight - 24;
    return Math.max(0.02, Math.min(roomW / pageW, roomH / pageH));
  }
  function currentZoom() { return zoom === null ? fitZoom() : zoom; }
  function applyZoom() {
    var z = currentZoom();
    canvas.style.width = Math.round(pageW * z) + "px";
    zoomLevel.textContent = Math.round(z * 100) + "%";
    if (img && img.tagName === "IMG" && !fullLoaded && img.dataset.full) {
      var viewW = Number(img.dataset.viewWidth) || pageW;
      if (pageW * z * (window.devicePixelRatio || 1) > viewW * 1.05 && img.dataset.full !== img.dataset.view) {
        fullLoaded = true;
        img.addEventListener("error", function onError() {
          // The original moved or cannot be shown: keep the view picture.
          img.removeEventListener("error", onError);
          img.src = img.dataset.view;
        });
        img.src = img.dataset.full;
      }
    }
  }
  function setZoom(z, anchorX, anchorY) {
    var before = currentZoom();
    var rect = stage.getBoundingClientRect();
    var ax = anchorX === undefined ? rect.width / 2 : anchorX;
    var ay = anchorY === undefined ? rect.height / 2 : anchorY;
    var px = (stage.scrollLeft + ax) / before, py = (stage.scrollTop + ay) / before;
    zoom = z === null ? null : Math.min(8, Math.max(0.02, z));
    applyZoom();
    var after = currentZoom();
    stage.scrollLeft = px * after - ax;
    stage.scrollTop = py * after - ay;
  }
  document.getElementById("zoom-in").addEventListener("click", function () { setZoom(currentZoom() * 1.25); });
  document.getElementById("zoom-out").addEventListener("click", function () { setZoom(currentZoom() / 1.25); });
  document.getElementById("zoom-fit").addEventListener("click", function () { setZoom(null); });
  document.getElementById("zoom-full").addEventListener("click", function () { setZoom(1); });
  stage.addEventListener("wheel", function (ev) {
    if (!ev.ctrlKey) return;  // plain wheel scrolls; ctrl + wheel zooms at the pointer
    ev.preventDefault();
    var rect = stage.getBoundingClientRect();
    setZoom(currentZoom() * (ev.deltaY < 0 ? 1.15 : 1 / 1.15), ev.clientX - rect.left, ev.clientY - rect.top);
  }, { passive: false });
  window.addEventListener("resize", function () { if (zoom === null) applyZoom(); });
  applyZoom();

  // ---- What is under the pointer ----------------------------------------

  function boxText(b) {
    if (!b || b.length !== 4) return "";
    return b[0] + ", " + b[1] + ", " + b[2] + ", " + b[3] + "  (" + (b[2] - b[0]) + " × " + (b[3] - b[1]) + " px)";
  }
  function describeRegion(i) {
    var r = data.regions[i];
    if (!r) return "";
    return r.kind + " " + (r.id || "") + "\nReading order: " + (r.order === null ? "–" : r.order + 1) +
      "\nBox: " + boxText(r.bbox) + "\nLines: " + r.lines +
      (typeof r.text === "string" ? "\nText: " + (r.text || "(none)") : "");
  }
  function describeLine(i) {
    var l = data.lines[i];
    if (!l) return "";
    var region = null;
    data.regions.forEach(function (r) { if (r.id === l.region) region = r; });
    return "Text line " + (l.id || "") + (l.direction === "v" ? " (vertical)" : "") +
      (typeof l.score === "number" ? "\nScore: " + l.score.toFixed(2) : "") +
      (l.kind ? (typeof l.score === "number" ? "   " : "\n") + "kind: " + l.kind : "") + "\nBox: " + boxText(l.bbox) +
      (region ? "\nIn " + region.kind.toLowerCase() + " " + region.id + ", reading order " + (region.order + 1) : "") +
      (typeof l.text === "string" ? "\nText: " + (l.text || "(none)") : "");
  }

  var hot = [];
  function clearHot() {
    hot.forEach(function (el) { el.classList.remove("hot"); });
    hot = [];
  }
  function markRegion(i) {
    Array.prototype.forEach.call(document.querySelectorAll('[data-r="' + i + '"]'), function (el) {
      if (el.tagName !== "g") { el.classList.add("hot"); hot.push(el); }
    });
  }
  function show(el, clientX, clientY) {
    clearHot();
    var text = "";
    if (el && el.dataset.l !== undefined) {
      text = describeLine(Number(el.dataset.l));
      el.classList.add("hot");
      hot.push(el);
    } else if (el && el.dataset.r !== undefined) {
      text = describeRegion(Number(el.dataset.r));
      markRegion(el.dataset.r);
    }
    if (!text) {
      tooltip.hidden = true;
      return;
    }
    info.textContent = text;
    if (clientX !== undefined) {
      var wrap = stage.parentNode.getBoundingClientRect();
      tooltip.textContent = text;
      tooltip.hidden = false;
      var x = clientX - wrap.left + 16, y = clientY - wrap.top + 16;
      x = Math.min(x, wrap.width - tooltip.offsetWidth - 8);
      if (y + tooltip.offsetHeight > wrap.height - 8) y = clientY - wrap.top - tooltip.offsetHeight - 12;
      tooltip.style.left = Math.max(4, x) + "px";
      tooltip.style.top = Math.max(4, y) + "px";
    }
  }
  overlay.addEventListener("pointermove", function (ev) {
    var el = ev.target.closest ? ev.target.closest("[data-r], [data-l]") : null;
    show(el, ev.clientX, ev.clientY);
  });
  overlay.addEventListener("pointerleave", function () {
    clearHot();
    tooltip.hidden = true;
  });

  // The table: pointing at a row marks its region; choosing it brings the
  // region into sight.
  var table = document.getElementById("region-table");
  if (table) {
    Array.prototype.forEach.call(table.tBodies[0].rows, function (row) {
      row.addEventListener("mouseenter", function () { show(row); });
      row.addEventListener("focus", function () { show(row); });
      row.addEventListener("mouseleave", clearHot);
      function reveal() {
        var rect = overlay.querySelector('rect.region[data-r="' + row.dataset.r + '"]');
        if (rect && rect.scrollIntoView) rect.scrollIntoView({ block: "center", inline: "center", behavior: "smooth" });
        show(row);
      }
      row.addEventListener("click", reveal);
      row.addEventListener("keydown", function (ev) { if (ev.key === "Enter") reveal(); });
    });
  }

  // ---- Next and previous page -------------------------------------------
  // In the order and filter the index last showed, when it is known;
  // otherwise in the batch's order (the links in the page).

  var here = location.pathname.split("/").pop();
  var prev = document.getElementById("prev"), next = document.getElementById("next");
  try {
    var saved = JSON.parse(sessionStorage.getItem("zefseg-report-order") || "null");
    var at = saved && saved.pages ? saved.pages.indexOf(decodeURIComponent(here)) : -1;
    if (at < 0 && saved && saved.pages) at = saved.pages.indexOf(here);
    if (at >= 0) {
      var relink = function (el, target, label, rel) {
        var a = el;
        if (el.tagName !== "A") {
          a = document.createElement("a");
          a.id = el.id;
          el.parentNode.replaceChild(a, el);
        }
        if (target === undefined) {
          var span = document.createElement("span");
          span.id = a.id;
          span.className = "disabled";
          span.textContent = label;
          a.parentNode.replaceChild(span, a);
          return span;
        }
        a.href = target;
        a.rel = rel;
        a.textContent = label;
        return a;
      };
      prev = relink(prev, saved.pages[at - 1], "← Previous", "prev");
      next = relink(next, saved.pages[at + 1], "Next →", "next");
      document.getElementById("position").textContent =
        (at + 1) + " / " + saved.pages.length + " shown";
    }
  } catch (e) { /* no storage: the batch order stands */ }

  function go(el) { if (el && el.tagName === "A") location.href = el.href; }
  document.addEventListener("keydown", function (ev) {
    if (ev.altKey || ev.ctrlKey || ev.metaKey) return;
    var t = ev.target;
    if (t && (t.tagName === "INPUT" && t.type !== "checkbox" || t.tagName === "SELECT" || t.tagName === "TEXTAREA")) return;
    var key = ev.key;
    if (key === "ArrowRight" || key === "n") { go(next); ev.preventDefault(); }
    else if (key === "ArrowLeft" || key === "p") { go(prev); ev.preventDefault(); }
    else if (key === "Escape") { location.href = document.getElementById("to-index").href; }
    else if (key === "+" || key === "=") { setZoom(currentZoom() * 1.25); }
    else if (key === "-" || key === "_") { setZoom(currentZoom() / 1.25); }
    else if (key === "0") { setZoom(null); }
    else if (key === "1") { setZoom(1); }
    else if (layerKeys[key]) {
      var box = document.getElementById(layerKeys[key]);
      box.checked = !box.checked;
      applyLayer(box);
    }
  });

  document.documentElement.dataset.ready = "1";
})();
