// The panel's size: its root font size, from which every length of the page follows (the
// style sheet's rem units). The style sheet gives the same size from the viewport units, and
// this script sets it in px: WebKitGTK counts a page zoom twice in a font size given in
// viewport units (the Linux editor zooms the page on a scaled screen), lengths in px it counts
// once. The design's size in rem comes from the style sheet (--design-w, --design-h), which
// picks the layout for the window's shape; below the smallest window the panel keeps its
// smallest size.
"use strict";

(function () {
  var SMALLEST_W = 500, SMALLEST_H = 480;  // CSS pixels

  function fit() {
    var root = document.documentElement, style = getComputedStyle(root);
    var w = parseFloat(style.getPropertyValue("--design-w")), h = parseFloat(style.getPropertyValue("--design-h"));
    if (!(w > 0 && h > 0)) return;  // the style sheet is not there: its own rule holds
    var px = Math.min(Math.max(innerWidth, SMALLEST_W) / w, Math.max(innerHeight, SMALLEST_H) / h);
    var text = px.toFixed(3) + "px";
    if (root.style.fontSize !== text) root.style.fontSize = text;
  }

  addEventListener("resize", fit);
  document.addEventListener("DOMContentLoaded", fit);
})();
