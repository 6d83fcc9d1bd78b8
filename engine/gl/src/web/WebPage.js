// The page's side of engine/gl in a browser (WebWindow.cpp): what html5.h does not
// give: the graphics device's own name, fullscreen of the whole page, and the end of
// the game.
mergeInto(LibraryManager.library, {
  // The device's name behind WebGL where the browser tells it ("ANGLE (..., SwiftShader
  // ...)"), so that a software renderer is known as one; else the plain renderer's.
  velmora_gl_renderer_name__deps: ["malloc"],
  velmora_gl_renderer_name: function () {
    var name = "WebGL";
    try {
      var info = GLctx.getExtension("WEBGL_debug_renderer_info");
      name = info ? GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL) : GLctx.getParameter(GLctx.RENDERER);
    } catch (e) {}
    name = String(name || "WebGL");
    var n = lengthBytesUTF8(name) + 1;
    var p = _malloc(n);
    stringToUTF8(name, p, n);
    return p;
  },

  // The whole page goes fullscreen (the canvas and the page's notices over it); a
  // browser allows it only inside a key, a click or a touch of the player.
  velmora_page_toggle_fullscreen: function () {
    try {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(function () {});
    } catch (e) {}
  },

  velmora_page_fullscreen: function () {
    return document.fullscreenElement ? 1 : 0;
  },

  // A scene's first frame is on screen (Module.velmoraScene, set by the page).
  velmora_page_scene: function (name) {
    if (typeof Module["velmoraScene"] === "function") Module["velmoraScene"](UTF8ToString(name));
  },

  // The game quit (its menu's quit, or a frame count reached): the page says so.
  velmora_page_quit: function () {
    if (typeof Module["velmoraQuit"] === "function") Module["velmoraQuit"]();
  },
});
