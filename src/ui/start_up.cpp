// ravdump's command line.

#include "start_up.h"

#include <cstring>

int checkFlag = 0;

void parse_args(int, char **argv)
{
    // A null argv or null program name ends the scan at once, so checkFlag keeps whatever value it
    // already had.
    if (!argv || !argv[0])
        return;
    for (char **arg = argv + 1; *arg; ++arg) {
        if (std::strcmp(*arg, "-check") == 0)
            checkFlag = 1;
    }
}

QString dialog_path(int argc, char **argv)
{
    return argc < 2 ? QStringLiteral(".") : QString::fromUtf8(argv[1]);
}
