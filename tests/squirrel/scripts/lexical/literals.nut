// Literal forms, escapes, comments and optional separators.
function p(x) { print((x == null ? "null" : x) + "\n") }
# a hash comment
/* a block
   comment over lines */
local ints = [42, 0x1F, 0XFF, 017, 09, 08, 0x, 0, 9223372036854775807,
              9223372036854775808, 0xFFFFFFFFFFFFFFFF, 0x7fffffffffffffff]
foreach (v in ints) p(v)
local chars = ['a', '\n', '\t', '\a', '\b', '\v', '\f', '\r', '\0', '\\', '\'', '"', '\x41', '\xff', '\x7']
foreach (v in chars) p(v)
local floats = [1.5, 1., 1e5, 2E-3, 1.e2, 1.0 / 3, 1e6, 100000.0, 0.0001, 0.00001,
                -0.0, 123456789.0, 1.0 / 0, -1.0 / 0, 3.0e38 * 10, 0.1, 2.50]
foreach (v in floats) p(v)
p(typeof 1e5)
p(typeof 0x10)
p(typeof 'a')
p("tab[\t]")
p("q\"s\'b\\")
p("\x41\x4a2")
p("\x4")
p("\u00e9".len())
p("\u20AC".len())
p("\U0001F600".len())
p("\u41" == "A")
p("a\0b".len())
p(@"C:\dir\n")
p(@"say ""hi""")
p(@"two
lines")
p(__LINE__)
p(__FILE__)
p([1 2 3,].len())
local t = {a = 1 b = 2, c = 3,}
p(t.len())
p("\xff"[0])
local u = {} local w = 1
function f(){} p(w)
local cont = 1 +
    2
p(cont)
local callee = p
("continues as a call")
p(-0x10)
p(- 5)
