// A syntax error is reported once, through the compiler error handler.
x = = 2
