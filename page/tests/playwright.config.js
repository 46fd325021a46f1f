// Playwright over Debian's Chromium (never a downloaded browser), headless. The paths come
// from CTest (page/tests/CMakeLists.txt).
"use strict";
const path = require("path");

const artifacts = process.env.YAWPA_PAGE_ARTIFACTS || path.join(__dirname, "artifacts");

module.exports = {
  testDir: __dirname,
  testMatch: /.*\.test\.js$/,
  outputDir: path.join(artifacts, "results"),
  timeout: 30000,
  workers: 4,
  fullyParallel: true,
  reporter: [["list"]],
  use: {
    headless: true,
    viewport: {width: 700, height: 677},
    launchOptions: {executablePath: process.env.YAWPA_CHROMIUM || "/usr/bin/chromium"},
  },
};
