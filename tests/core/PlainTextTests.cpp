// Text from files and the network made safe to print (every escape a terminal would
// obey shown instead), and names folded to how a reader tells them apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/PlainText.h"

using engine::text::NameKey;
using engine::text::Printable;

TEST(PlainTextTest, WhatATerminalWouldObeyIsShownAsAnEscape) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ode to Joy", "Ode to Joy"},
        {"Für Elise — Canção", "Für Elise — Canção"},
        {"a\\b", "a\\b"},
        // A window title and a clear screen (OSC ... BEL, CSI 2J).
        {"Evil\x1b]0;owned\x07\x1b[2J", "Evil\\x1b]0;owned\\x07\\x1b[2J"},
        {"line\nbreak\r\tand\x7f", "line\\nbreak\\r\\tand\\x7f"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        // C1 controls written as UTF-8 (NEL, CSI) and as bare bytes, which are not UTF-8.
        {"\u0085\u009b2J", "\\u0085\\u009b2J"},
        {"\x9b"
         "2J\xff",
         "\\x9b2J\\xff"},
        // Bidirectional overrides, isolates and marks, and the line separators.
        {"abc\u202Efed", "abc\\u202efed"},
        {"\u2066x\u2069\u200F\u061C\u2028", "\\u2066x\\u2069\\u200f\\u061c\\u2028"},
        // An overlong slash and a lone surrogate are not UTF-8.
        {"\xC0\xAF\xED\xA0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Printable(in), out) << out;

    // The project's JSON writer escapes the same characters inside its strings.
    EXPECT_EQ(engine::JsonText(engine::Json("a\u009b\u202Eb\x7f")), "\"a\\u009b\\u202eb\\u007f\"");
}

TEST(PlainTextTest, TheConsoleShowsALogLinesControlsWithoutObeyingThem) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "the web build's standard error goes to node's console, not a descriptor a pipe can take";
#endif
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    engine::LogCapture log;
    engine::Log::Warning("track \"\x1b]0;owned\x07\"");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(pipeFds[1]);
    char buf[256] = {};
    const ssize_t n = read(pipeFds[0], buf, sizeof buf - 1);
    close(pipeFds[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "[warning] track \"\\x1b]0;owned\\x07\"\n");
    EXPECT_TRUE(log.Contains("\x1b]0;owned"));  // listeners still get the line as it was said
}

TEST(PlainTextTest, NamesThatReadAlikeHaveOneKey) {
    const std::pair<const char*, const char*> alike[] = {
        {"Ode to Joy", " ode  TO joy "},
        {"Ode to Joy", "Ode-to-Joy!"},
        {"Ode to Joy", "Ode\u200Bto\u00A0Joy\uFEFF"},
        {"Canção do Mar", "CANCAO DO MAR"},
        {"Canção do Mar", "Canc\u0327a\u0303o do Mar"},  // the accents written apart
        {"Straße", "strasse"},
        {"Ævar", "avar"},
    };
    for (const auto& [a, b] : alike) EXPECT_EQ(NameKey(a), NameKey(b)) << a << " / " << b;
    const std::pair<const char*, const char*> apart[] = {
        {"Ode to Joy", "Ode to Joy 2"},
        {"Greensleeves", "Green Sleeve"},
        {"日本", "中国"},
    };
    for (const auto& [a, b] : apart) EXPECT_NE(NameKey(a), NameKey(b)) << a << " / " << b;
    EXPECT_EQ(NameKey("Ode to Joy"), "odetojoy");
    EXPECT_EQ(NameKey("?!"), "");
}
