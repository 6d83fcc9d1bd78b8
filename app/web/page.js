// The browser edition's page: the first screen ("Tap to start"), which unlocks the
// audio and, on a phone, asks for fullscreen; the game's options from the page's
// address; the player's data folder kept in IndexedDB; the notices the game asks the
// page to show. The game itself is velmora.js and velmora.wasm, started at once behind
// the first screen so that the menu is ready when the player taps.
//
// Options in the address, as on the command line: ?song=odetojoy&difficulty=hard&autoplay
// (song, difficulty, autoplay, no-obstacles, seed, scene, services, verbose).
(function () {
  "use strict";

  var portuguese = /^pt\b/i.test(navigator.language || "");
  var words = portuguese
    ? {
        tap: "Toque para começar",
        loading: "Carregando…",
        failed: "O jogo não pôde começar neste navegador.",
        quit: "Obrigado por jogar! Toque para jogar de novo.",
        isolation: "Este navegador não isolou a página (cabeçalhos COOP e COEP): o jogo precisa disso para os seus processos.",
        insecure: "Abra o jogo por https ou neste computador (localhost): só uma página segura pode usar os processos do jogo.",
      }
    : {
        tap: "Tap to start",
        loading: "Loading…",
        failed: "The game could not start in this browser.",
        quit: "Thanks for playing! Tap to play again.",
        isolation: "This page is not cross-origin isolated (COOP and COEP headers): the game needs it for its threads.",
        insecure: "Open the game over https or on this machine (localhost): only a secure page may use the game's threads.",
      };

  var canvas = document.getElementById("canvas");
  var start = document.getElementById("start");
  var tap = document.getElementById("tap");
  var status = document.getElementById("status");
  var notice = document.getElementById("notice");
  tap.textContent = words.tap;
  document.documentElement.lang = portuguese ? "pt" : "en";
  document.getElementById("notice-close").addEventListener("click", function () {
    notice.hidden = true;
  });

  // One notice at a time over the game; the same text is shown once a session.
  var shown = {};
  function showNotice(text) {
    if (shown[text]) return;
    shown[text] = true;
    document.getElementById("notice-text").textContent = text;
    notice.hidden = false;
  }

  // ---- the game's options -------------------------------------------------------------
  var takesValue = { song: true, difficulty: true, seed: true, scene: true, services: true };
  var flags = { autoplay: true, "no-obstacles": true, verbose: true };
  var args = [];
  new URLSearchParams(location.search).forEach(function (value, key) {
    if (takesValue[key]) args.push("--" + key, value);
    else if (flags[key]) args.push("--" + key);
  });

  // ---- the first screen ---------------------------------------------------------------
  function audioContext() {
    if (!Module.velmoraAudioContext && typeof AudioContext !== "undefined")
      Module.velmoraAudioContext = new AudioContext({ latencyHint: "interactive", sampleRate: 48000 });
    return Module.velmoraAudioContext;
  }

  var quitting = false;
  function begin(event) {
    if (quitting) {
      location.reload();
      return;
    }
    if (start.hidden) return;
    event.preventDefault();
    // Inside the player's own tap: the one moment a browser lets a page start its sound
    // and go fullscreen.
    var ctx = audioContext();
    if (ctx && ctx.state !== "running") ctx.resume();
    if (window.matchMedia("(pointer: coarse)").matches && document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen({ navigationUI: "hide" }).catch(function () {});
    start.hidden = true;
    canvas.focus();
  }
  start.addEventListener("click", begin);
  start.addEventListener("keydown", function (e) {
    if (e.key === "Enter" || e.key === " ") begin(e);
  });
  start.focus();

  // ---- the player's data folder -------------------------------------------------------
  // Where the game keeps its files without --data-dir ($HOME/.local/share/velmora), kept
  // in IndexedDB: read before the game starts, written back a moment after it changes
  // and when the page goes away. The settings and records themselves are in the page's
  // local storage (engine/core/src/web/Prefs.js).
  var dataDir = "/home/web_user/.local/share/velmora";
  var dataKept = false;
  function keepData() {
    if (!dataKept) return;
    Module.FS.syncfs(false, function (e) {
      if (e) showNotice(storageWords(e));
    });
  }
  function storageWords(e) {
    var why = e && e.name ? e.name : String(e);
    return portuguese
      ? "Este navegador não guarda os dados do jogo (" + why + "): o que mudar vale só até fechar a página."
      : "This browser keeps none of the game's data (" + why + "): what changes lasts until the page is closed.";
  }

  // ---- the game -----------------------------------------------------------------------
  // What the page's tests read: each run's result line, the scene on screen, and when
  // each scene first showed (milliseconds since the page began to load).
  window.velmoraRuns = [];
  window.velmoraState = { scene: "", shown: {} };
  window.Module = {
    arguments: args,
    canvas: canvas,
    print: function (text) {
      console.log(text);
      if (text.charAt(0) === "{") {
        try {
          window.velmoraRuns.push(JSON.parse(text));
        } catch (e) {}
      }
    },
    printErr: function (text) {
      console.warn(text);
      if (!start.hidden && /^velmora: |could not start/.test(text)) status.textContent = text;
    },
    setStatus: function (text) {
      if (!start.hidden) status.textContent = text ? text.replace(/\.\.\. /, "… ") : "";
    },
    preRun: [
      function () {
        // The game's language on a first start is the system's: here the browser's.
        Module.ENV.LANG = (navigator.language || "en").replace("-", "_") + ".UTF-8";
        Module.FS.mkdirTree(dataDir);
        try {
          Module.FS.mount(Module.IDBFS, {}, dataDir);
        } catch (e) {
          showNotice(storageWords(e));
          return;
        }
        Module.addRunDependency("data folder");
        Module.FS.syncfs(true, function (e) {
          if (e) showNotice(storageWords(e));
          else dataKept = true;
          Module.removeRunDependency("data folder");
        });
      },
    ],
    velmoraStorageWarning: function (text) {
      showNotice(
        portuguese
          ? "Este navegador não guarda as configurações e os recordes: valem só até fechar a página. (" + text + ")"
          : "This browser does not keep the settings and records: they last until the page is closed. (" + text + ")",
      );
    },
    velmoraScene: function (name) {
      window.velmoraState.scene = name;
      if (!(name in window.velmoraState.shown)) window.velmoraState.shown[name] = performance.now();
    },
    velmoraQuit: function () {
      quitting = true;
      tap.textContent = words.quit;
      start.hidden = false;
    },
  };
  if (!window.crossOriginIsolated) {
    // Browsers isolate only secure pages (https, or this machine's own addresses).
    status.textContent = window.isSecureContext ? words.isolation : words.insecure;
    start.classList.add("failed");
  } else {
    status.textContent = words.loading;
  }
  setInterval(keepData, 3000);
  window.addEventListener("pagehide", keepData);
})();
