// Numbers to text and back, locale-free: the same answers from the standard library's
// forms (the desktop) and from the engine's own where the library has none (libc++ 13,
// the web build), so that banks, settings and saved games read alike on both.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "engine/core/CharConv.h"

namespace {

struct ReadCase {
    const char* text;
    std::errc error;
    int consumed;  // characters read
    double value;
};

TEST(CharConv, ReadsTheWayFromCharsDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    const ReadCase cases[] = {
        {"0.5", std::errc(), 3, 0.5},
        {"-12.25", std::errc(), 6, -12.25},
        {".5", std::errc(), 2, 0.5},
        {"1e3", std::errc(), 3, 1000},
        {"1.5x", std::errc(), 3, 1.5},  // stops where the number does
        {"1e", std::errc(), 1, 1},
        {"0x10", std::errc(), 1, 0},  // no hexadecimal: the number 0, then other text
        {"inf", std::errc(), 3, inf},
        {"-inf", std::errc(), 4, -inf},
        {"", std::errc::invalid_argument, 0, 0},
        {"-", std::errc::invalid_argument, 0, 0},
        {"+1", std::errc::invalid_argument, 0, 0},
        {" 1", std::errc::invalid_argument, 0, 0},
        {"x", std::errc::invalid_argument, 0, 0},
        {"1e400", std::errc::result_out_of_range, 5, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const std::string text = c.text;
        double d = -7;
        auto [p, ec] = engine::FromChars(text.data(), text.data() + text.size(), d);
        EXPECT_EQ(ec, c.error);
        if (c.error != std::errc::invalid_argument) {
            EXPECT_EQ(p - text.data(), c.consumed);
        }
        if (c.error == std::errc()) {
            EXPECT_EQ(d, c.value);
        } else {
            EXPECT_EQ(d, -7) << "a refused text leaves the value as it was";
        }
    }
    // A float that the text overflows, though a double would hold it.
    float f = 2;
    const std::string big = "1e39";
    EXPECT_EQ(engine::FromChars(big.data(), big.data() + big.size(), f).ec, std::errc::result_out_of_range);
    EXPECT_EQ(f, 2);
    // The text need not end where the number does, nor end at all.
    const char unterminated[] = {'2', '.', '5', '7'};
    EXPECT_EQ(engine::FromChars(unterminated, unterminated + 3, f).ptr, unterminated + 3);
    EXPECT_EQ(f, 2.5f);
    double nan = 0;
    const std::string n = "nan";
    EXPECT_EQ(engine::FromChars(n.data(), n.data() + n.size(), nan).ec, std::errc());
    EXPECT_TRUE(std::isnan(nan));
}

template <class T>
std::string Written(T value) {
    char text[64];
    auto [end, ec] = engine::ToChars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : "(error)";
}

TEST(CharConv, WritesTheShortestTextThatReadsBack) {
    EXPECT_EQ(Written(0.7f), "0.7");
    EXPECT_EQ(Written(0.7), "0.7");
    EXPECT_EQ(Written(12.5), "12.5");
    EXPECT_EQ(Written(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(Written(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(Written(16777216.0f), "16777216");
    EXPECT_EQ(Written(123456789.0), "123456789");
    EXPECT_EQ(Written(100000.0), "1e+05");  // shorter with the exponent
    EXPECT_EQ(Written(1e21), "1e+21");
    EXPECT_EQ(Written(1e-7f), "1e-07");
    EXPECT_EQ(Written(0.0001), "1e-04");
    EXPECT_EQ(Written(0.001), "0.001");  // a tie goes to the fixed form
    EXPECT_EQ(Written(0.0), "0");
    EXPECT_EQ(Written(-0.0), "-0");
    EXPECT_EQ(Written(-2.5f), "-2.5");
    EXPECT_EQ(Written(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(Written(42), "42");  // integers go to the standard form
    // Every float written reads back as itself.
    for (float v : {3.14159274f, 1e-30f, 6.02e23f, 0.001f, 98765.4321f}) {
        const std::string text = Written(v);
        float back = 0;
        engine::FromChars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, v) << text;
    }
    char tiny[2];
    EXPECT_EQ(engine::ToChars(tiny, tiny + sizeof tiny, 12.5).ec, std::errc::value_too_large);
}

}  // namespace
