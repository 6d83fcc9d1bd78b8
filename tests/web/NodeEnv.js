// Tests of the web build run under node: the program sees the process's environment
// (VELMORA_ASSETS, TMPDIR, ...) as a native test does, instead of emscripten's made-up one.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  if (typeof process === "object" && process.env) Object.assign(ENV, process.env);
});
