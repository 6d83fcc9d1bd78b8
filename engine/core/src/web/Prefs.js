// The page's side of the browser's preference store (PrefsWeb.cpp): the page's local
// storage, or, outside a browser (the tests under node), a stand-in in memory that
// lives as long as the program.
mergeInto(LibraryManager.library, {
  $velmoraPrefs: {
    store: null,
    refused: "",
    readLength: 0,
    // A copy of `text` on the program's heap, for the caller to free.
    heapText: function (text) {
      var n = lengthBytesUTF8(text) + 1;
      var p = _malloc(n);
      stringToUTF8(text, p, n);
      return p;
    },
    memoryStore: function () {
      var m = new Map();
      return {
        getItem: function (k) { return m.has(k) ? m.get(k) : null; },
        setItem: function (k, v) { m.set(k, String(v)); },
        removeItem: function (k) { m.delete(k); },
        key: function (i) { return Array.from(m.keys())[i]; },
        get length() { return m.size; },
      };
    },
  },

  // 1 when there is a storage to keep the settings in; 0 when the browser refuses it.
  velmora_prefs_available__deps: ["$velmoraPrefs"],
  velmora_prefs_available: function () {
    if (!velmoraPrefs.store) {
      if (typeof localStorage === "undefined") {
        velmoraPrefs.store = velmoraPrefs.memoryStore();
      } else {
        try {
          var probe = "velmora-prefs|probe";
          localStorage.setItem(probe, "1");
          localStorage.removeItem(probe);
          velmoraPrefs.store = localStorage;
        } catch (e) {
          velmoraPrefs.refused = String(e && e.name ? e.name : e);
        }
      }
    }
    return velmoraPrefs.store ? 1 : 0;
  },

  // Why the browser refused its storage, as it said it.
  velmora_prefs_refusal__deps: ["$velmoraPrefs", "malloc"],
  velmora_prefs_refusal: function () {
    return velmoraPrefs.heapText(velmoraPrefs.refused || "the browser keeps no local storage here");
  },

  // Every entry under the prefix as "name", zero, "value", zero, one after another;
  // velmora_prefs_read_length gives the length (the text holds zeros).
  velmora_prefs_read_all__deps: ["$velmoraPrefs", "malloc"],
  velmora_prefs_read_all: function (prefix) {
    var pre = UTF8ToString(prefix);
    var s = velmoraPrefs.store;
    var zero = String.fromCharCode(0);
    var out = "";
    for (var i = 0; i < s.length; ++i) {
      var k = s.key(i);
      if (k === null || !k.startsWith(pre)) continue;
      var v = s.getItem(k);
      if (v !== null) out += k.substring(pre.length) + zero + v + zero;
    }
    velmoraPrefs.readLength = lengthBytesUTF8(out);
    return velmoraPrefs.heapText(out);
  },

  // One entry, or null when there is none.
  velmora_prefs_read_one__deps: ["$velmoraPrefs", "malloc"],
  velmora_prefs_read_one: function (name) {
    var v = null;
    try {
      v = velmoraPrefs.store.getItem(UTF8ToString(name));
    } catch (e) {}
    return v === null ? 0 : velmoraPrefs.heapText(v);
  },

  velmora_prefs_read_length__deps: ["$velmoraPrefs"],
  velmora_prefs_read_length: function () {
    return velmoraPrefs.readLength;
  },

  // 0 when kept; 1 when the browser refused (its quota is full).
  velmora_prefs_write__deps: ["$velmoraPrefs"],
  velmora_prefs_write: function (name, value) {
    try {
      velmoraPrefs.store.setItem(UTF8ToString(name), UTF8ToString(value));
      return 0;
    } catch (e) {
      velmoraPrefs.refused = String(e && e.name ? e.name : e);
      return 1;
    }
  },

  velmora_prefs_remove__deps: ["$velmoraPrefs"],
  velmora_prefs_remove: function (name) {
    try {
      velmoraPrefs.store.removeItem(UTF8ToString(name));
    } catch (e) {}
  },

  // The page shows the player one notice that settings and records are not kept
  // (Module.velmoraStorageWarning, set by the page).
  velmora_storage_warning: function (text) {
    if (typeof Module["velmoraStorageWarning"] === "function") Module["velmoraStorageWarning"](UTF8ToString(text));
  },

  // For tests: the store the entries are kept in, to make it refuse.
  velmora_prefs_store__deps: ["$velmoraPrefs"],
  velmora_prefs_store: function () {
    return velmoraPrefs.store;
  },
});
