// Number texts under a decimal-comma C locale: a Qt host calls
// setlocale(LC_ALL, "") at start, yet scripts must lex, convert and print
// numbers exactly as in the "C" locale ('.' is the language's decimal point).
#include "core_fixture.h"
#include "sqstdaux.h"
#include <clocale>
#include <string>

namespace {

class LocaleTest : public CoreTest {
protected:
    std::string saved_;

    void SetUp() override {
        CoreTest::SetUp();
        sqstd_seterrorhandlers(v);
        const char *cur = std::setlocale(LC_ALL, nullptr);
        saved_ = cur ? cur : "C";
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
        // Guard against a locale that exists but still uses '.'.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override {
        std::setlocale(LC_ALL, saved_.c_str());
        CoreTest::TearDown();
    }

    // Output of a script that prints one value.
    std::string printed(const std::string &expr) {
        out().clear();
        std::string err = run("print(" + expr + ");");
        return err.empty() ? out() : "error: " + err;
    }
};

struct Case {
    const char *expr;
    const char *text;
};

TEST_F(LocaleTest, NumbersLexConvertAndPrintAsInTheCLocale) {
    const Case cases[] = {
        // literals, printed with %g rules
        {"1.5", "1.5"},
        {"-2.25", "-2.25"},
        {"0.1 + 0.2", "0.3"},
        {"1.0 / 3", "0.333333"},
        {"2.5e3", "2500"},
        {"1e6", "1e+06"},
        {"1E-7 * 1.5", "1.5e-07"},
        {"123456.7", "123457"},
        {"-0.0", "-0"},
        {"3e38 * 10", "inf"},
        {"-3e38 * 10", "-inf"},
        {"1.5 * 2", "3"},
        // string conversions
        {"\"3.25\".tofloat()", "3.25"},
        {"\"-1.5e2\".tofloat()", "-150"},
        {"\"  7.75\".tofloat()", "7.75"},
        {"\"7.9\".tointeger()", "7"},
        {"\"-7.9\".tointeger()", "-7"},
        {"\"2.5e3\".tointeger()", "2500"},
        {"\"1e30\".tointeger()", "9223372036854775807"},
        // float to text: tostring and concatenation
        {"(0.5).tostring()", "0.5"},
        {"\"x=\" + 4.125", "x=4.125"},
        {"4.75 + \"|\"", "4.75|"},
        {"(1.25).tostring().len()", "4"},
        // integer/float mixing after a conversion
        {"\"2.5\".tofloat() * 2", "5"},
        {"(2.5).tointeger()", "2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printed(c.expr), c.text) << c.expr;
}

TEST_F(LocaleTest, MessagesShowFloatsAsInTheCLocale) {
    // Errors name the float key with %.14g rules.
    EXPECT_EQ(run("local t = {}; return t[2.5];"), "the index '2.5' does not exist");
    EXPECT_EQ(run("return 1.75 < \"a\";"), "comparison between '1.75' and 'a'");
    // A malformed exponent is still a compile error, not a lexed "1,".
    EXPECT_EQ(run("local x = 1.5e+;"), "exponent expected");
}

TEST_F(LocaleTest, ErrorReportListsFloatLocalsAsInTheCLocale) {
    const std::string src = "function f() { local half = 0.5; local third = 1.0 / 3; throw \"stop\"; } f();";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "test", SQTrue)));
    sq_pushroottable(v);
    out().clear();
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))); // raised: the handler reports
    sq_pop(v, 1);
    EXPECT_NE(out().find("[half] 0.5\n"), std::string::npos) << out();
    EXPECT_NE(out().find("[third] 0.33333334326744\n"), std::string::npos) << out();
}

} // namespace
