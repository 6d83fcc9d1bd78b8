// Tests of the web build run under node: the program sees the process's environment
// (VELMORA_ASSETS, TMPDIR, ...) as a native test does, instead of emscripten's made-up one.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  if (typeof process !== "object" || !process.env) return;
  Object.assign(ENV, process.env);
  // A temporary folder of the process's own: the tests name their files after the
  // process, and every program of this C library has the same pid (42).
  var os = require("os"), fs = require("fs"), path = require("path");
  var tmp = path.join(process.env.TMPDIR || os.tmpdir(), "velmora-node-" + process.pid);
  fs.mkdirSync(tmp, { recursive: true });
  ENV.TMPDIR = tmp;
  process.on("exit", function () {
    try {
      fs.rmSync(tmp, { recursive: true, force: true });
    } catch (e) {}
  });
});
