// The engine's locale-free number texts against the C library's own
// conversions in the "C" locale, which they must match exactly.
#include "sqctext.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A xorshift generator with a fixed nonzero seed, so every run produces the same sequence and a
// failure can be reproduced. The seed must stay nonzero: a zero state shifted and xored with
// itself stays zero forever.
struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

class NumberTextTest : public ::testing::Test {
protected:
    // snprintf and strtod act as the reference only in the "C" locale, so the test stops here if
    // the numeric locale is anything else.
    void SetUp() override {
        // gtest's main leaves the program in the "C" locale: the oracle.
        ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }

    // Formats the same value with snprintf's %.*g and with sqi_c_format_g into equal 64-byte
    // buffers. It checks the text and also that the returned count equals the text's strlen, which
    // means the terminator is not counted.
    static void expect_format_like_printf(double d, int precision) {
        char want[64], got[64];
        std::snprintf(want, sizeof want, "%.*g", precision, d);
        size_t n = sqi_c_format_g(d, precision, got, sizeof got);
        EXPECT_STREQ(got, want) << "precision " << precision;
        EXPECT_EQ(n, std::strlen(want));
    }

    // Parses the same text with strtod and with sqi_c_strtod. It compares where each parse stopped
    // and the value it produced.
    static void expect_parse_like_strtod(const std::string &text) {
        char *want_end = nullptr;
        double want = std::strtod(text.c_str(), &want_end);
        const char *got_end = nullptr;
        double got = sqi_c_strtod(text.c_str(), &got_end);
        // End pointers are compared as offsets from the start of the text. A parse that stops one
        // character early or late fails even when both values agree.
        EXPECT_EQ(got_end - text.c_str(), want_end - text.c_str()) << '"' << text << '"';
        // NaNs are compared only by being NaN and by their sign bit; their other bits are not
        // checked.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << '"' << text << '"';
        } else {
            // A bitwise compare, because == would accept the wrong zero. For example, "-1e-400"
            // underflows to -0.0, and -0.0 == +0.0 is true, while the bytes differ in the sign
            // bit.
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << '"' << text << "\": " << got << " vs " << want;
        }
    }
};

// The values straddle %g's switch to exponent form. At precision 6, 999999 prints as "999999" but
// 999999.5 rounds to seven digits and becomes "1e+06". 1e-4 stays "0.0001" while 1e-5 becomes
// "1e-05". Infinities and both NaN signs are included as well.
TEST_F(NumberTextTest, FormatsSpecialAndBoundaryValuesLikePrintf) {
    const double values[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 0.1, 1.0 / 3, 2.0 / 3, 100000, 999999, 999999.5, 1000000,
        123456.7, 1e-4, 1e-5, 0.000123456789, 1e15, 1e16, 1e100, 1e-100, 1e308, 4.9e-324,
        (double)3.4028235e38f, (double)1.17549435e-38f, (double)1.4e-45f, 9.5, 0.95, 99999.95,
        HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""),
    };
    for (double d : values)
        for (int precision : {6, 14}) {
            // Adds the value being formatted to any failure message, since the helper only reports
            // the precision.
            SCOPED_TRACE(d);
            expect_format_like_printf(d, precision);
        }
}

// Random bit patterns are read as a float and as a double. Subnormals, infinities and NaNs
// therefore come up alongside ordinary numbers. The float is widened to double when passed to the
// helper, and that widening is exact.
TEST_F(NumberTextTest, FormatsRandomFloatsAndDoublesLikePrintf) {
    // Scripts print single-precision values; doubles widen the check.
    Rng rng;
    for (int i = 0; i < 20000; ++i) {
        uint32_t fbits = (uint32_t)rng.next();
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        uint64_t dbits = rng.next();
        double d;
        std::memcpy(&d, &dbits, sizeof d);
        for (int precision : {6, 14}) {
            expect_format_like_printf(f, precision);
            expect_format_like_printf(d, precision);
        }
        // Stops at the first failing iteration so that one fault does not produce tens of
        // thousands of failures.
        if (HasFailure())
            return;
    }
}

// A 4-byte buffer holds at most three characters plus the terminator. "1234.5" and "-inf" do not
// fit, so the call returns 0 and leaves an empty string in place of the "xyz" prefill. "0.5" fits
// exactly and returns 3.
TEST_F(NumberTextTest, SmallBufferGivesAnEmptyText) {
    char buf[4] = "xyz";
    EXPECT_EQ(sqi_c_format_g(1234.5, 14, buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(sqi_c_format_g(-HUGE_VAL, 6, buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(sqi_c_format_g(0.5, 6, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "0.5");
}

// The texts cover whitespace, sign, empty and partial inputs, and hex floats. They also cover
// inf/nan spellings with trailing characters, overflow and underflow in both signs, and exact
// rounding. Around the smallest subnormal (about 4.9e-324), 2.4e-324 falls below half of it and
// rounds to zero, while 2.5e-324 rounds up to it.
TEST_F(NumberTextTest, ParsesLikeStrtod) {
    const char *texts[] = {
        "1.5", "-2.25", "  +2.5x", "\t\n7", "-.5", "5.", ".", "-", "+", "", "abc", "+-1", "-+1",
        "e5", ".e5", "1e", "1e+", "1e-x", "1e5", "1E+05", "2.5e3.1", "1.5,7", "00000.0001e3",
        "0x1.8p1", "0X.8", "0x", "0xg", "-0x10", "0x1p", "0x1.p-2", "0x1p2000", "0x1p-1080",
        "-0x1p-1080", "0x1P+4", "0x.p1", "0x1.fffffffffffff8p1023", "0x0.0000001p-1022",
        "inf", "-infinity", "INFx", "inFinitY7", "nan", "-nan", "nanx", "nan(123)", "-NaN(abc)x",
        "nan(", "1e400", "-1e400",
        "1e-400", "-1e-400", "0e999999999999", "1e-320", "4.9e-324", "2.4e-324", "2.5e-324",
        "1234567890123456789012345e-10", "0.00000000000000000000000000000000000001e-300",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
        "017977587207096330286416692887910946555547851940402630657488671505820681908902000708383"
        "676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
        "365510704342711559699508093042880177904174497792", // DBL_MAX rounded up: overflow
        "3.4028235e38", "1.17549435e-38", "0.1", "0.30000000000000004", "9007199254740993",
    };
    for (const char *t : texts)
        expect_parse_like_strtod(t);
}

// Random texts of length 0 to 13. They are built from digits, points, exponent and hex markers,
// signs, spaces and the hex letters a and f. The repeated '.' and ' ' make those characters twice
// as likely.
TEST_F(NumberTextTest, ParsesRandomTextsLikeStrtod) {
    static const char alphabet[] = "0123456789..eE+-xXp  af";
    Rng rng;
    std::string text;
    for (int i = 0; i < 50000; ++i) {
        text.clear();
        size_t len = rng.next() % 14;
        for (size_t k = 0; k < len; ++k)
            text += alphabet[rng.next() % (sizeof alphabet - 1)];
        expect_parse_like_strtod(text);
        if (HasFailure())
            return;
    }
}

} // namespace
