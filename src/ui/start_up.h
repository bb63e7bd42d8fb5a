#pragma once

// The command line of ravdump: the option "-check" (accepted, changes
// nothing) and the path handed to the main window.

#include <QString>

// 1 once parse_args met "-check"; nothing reads it.
extern int checkFlag;

// Scans argv from its second element up to the terminating null pointer for
// the whole, case-sensitive argument "-check". argc is not consulted.
void parse_args(int argc, char **argv);

// The first argument left after the application object took its own options,
// decoded as UTF-8; "." when there is none.
QString dialog_path(int argc, char **argv);
