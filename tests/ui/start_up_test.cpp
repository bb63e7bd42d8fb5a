// ravdump's command line: "-check" is accepted and changes nothing; the path
// is the first argument the application object left.
#include "start_up.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Args {
    std::vector<std::string> text;
    std::vector<char *> argv;
    explicit Args(std::vector<std::string> a) : text(std::move(a))
    {
        for (std::string &s : text)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
    }
    int argc() const { return int(argv.size()) - 1; }
};

TEST(StartUp, CheckOptionIsFoundAnywhereAndOnlyWhole)
{
    const struct {
        std::vector<std::string> args;
        int flag;
    } cases[] = {
        {{"ravdump"}, 0},
        {{"ravdump", "-check"}, 1},
        {{"ravdump", "a", "b", "-check"}, 1},
        {{"ravdump", "-Check"}, 0},
        {{"ravdump", "-checks"}, 0},
        {{"-check"}, 0},  // the program's own name is not an option
    };
    for (const auto &c : cases) {
        Args args(c.args);
        checkFlag = 0;
        parse_args(12345, args.argv.data());  // the count is not consulted
        EXPECT_EQ(checkFlag, c.flag) << args.text.size();
        EXPECT_EQ(args.argc(), int(c.args.size()));  // nothing removed
    }
    checkFlag = 0;
    parse_args(0, nullptr);
    EXPECT_EQ(checkFlag, 0);
}

TEST(StartUp, PathIsTheFirstArgumentLeftOrDot)
{
    const struct {
        std::vector<std::string> args;
        const char *path;
    } cases[] = {
        {{"ravdump"}, "."},
        {{"ravdump", "/tmp/x"}, "/tmp/x"},
        {{"ravdump", "first", "second"}, "first"},
        {{"ravdump", "-check"}, "-check"},
        {{"ravdump", "caf\xC3\xA9"}, "caf\u00e9"},
    };
    for (const auto &c : cases) {
        Args args(c.args);
        EXPECT_EQ(dialog_path(args.argc(), args.argv.data()), QString(c.path));
    }
}

}  // namespace
