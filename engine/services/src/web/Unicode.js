// The browser's Unicode data for the utf8proc stand-in (WebUnicode.cpp).
mergeInto(LibraryManager.library, {
  $velmoraUnicode: {
    // Made on first use: the library's objects are copied into the program as text,
    // which keeps functions and plain values but not regular expressions.
    categories: null,
    ignorable: null,
    // utf8proc's order of the general categories.
    names: ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe", "Pi",
            "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"],
    text: function (c) {
      // A lone surrogate has no string of its own in UTF-16 but itself.
      return c >= 0xd800 && c <= 0xdfff ? String.fromCharCode(c) : String.fromCodePoint(c);
    },
  },

  velmora_unicode_category__deps: ["$velmoraUnicode"],
  velmora_unicode_category: function (c) {
    var u = velmoraUnicode;
    if (!u.categories) u.categories = u.names.map(function (n) { return new RegExp("^\\p{" + n + "}$", "u"); });
    if (c < 0 || c > 0x10ffff) return 0;
    var s = u.text(c);
    for (var i = 1; i < u.categories.length; ++i) if (u.categories[i].test(s)) return i;
    return 0;  // unassigned
  },

  velmora_unicode_ignorable__deps: ["$velmoraUnicode"],
  velmora_unicode_ignorable: function (c) {
    var u = velmoraUnicode;
    if (!u.ignorable) u.ignorable = new RegExp("^\\p{Default_Ignorable_Code_Point}$", "u");
    return c >= 0 && c <= 0x10ffff && u.ignorable.test(u.text(c)) ? 1 : 0;
  },

  velmora_unicode_map__deps: ["malloc"],
  velmora_unicode_map: function (text, length, compat, casefold, ignore, mappedLength) {
    var s;
    try {
      s = new TextDecoder("utf-8", { fatal: true }).decode(HEAPU8.slice(text, text + length));
    } catch (e) {
      return 0;
    }
    if (ignore) s = s.replace(new RegExp("\\p{Default_Ignorable_Code_Point}", "gu"), "");
    var form = compat ? "NFKC" : "NFC";
    s = s.normalize(form);
    if (casefold) s = s.toUpperCase().toLowerCase().normalize(form);
    var n = lengthBytesUTF8(s);
    var p = _malloc(n + 1);
    stringToUTF8(s, p, n + 1);
    HEAP32[mappedLength >> 2] = n;
    return p;
  },
});
