// Compiled code written with writeclosuretofile and loaded back behaves like
// the freshly compiled code: literals of every kind, nested functions,
// classes, generators, exceptions, switch, loops, defaults of inner functions.
function p(x) { print((x == null ? "null" : x) + "\n") }
local programs = [
  "return 1 + 2 * 3 - 0x10 + 'a' + 9223372036854775807",
  "return 1.5 * 2 + 0.1 + \"\" + -0.0 + 1e6",
  "return \"esc\\t\\\"q\\\"\\x41\\u00e9\" + @\"verb\\atim\" + null + true",
  "local f = function(a, b = 10) { return a + b } local g = function(...) { return vargv.len() } return f(1) + f(1, 2) + g(1, 2, 3)",
  "local mk = function() { local n = 0; return function() { return ++n } } local c = mk(); c(); return c()",
  "class A { v = 1; constructor(x) { v = x } function get() { return v } } class B extends A { function get() { return base.get() * 2 } } return B(21).get()",
  "function g() { yield 1; yield 2; return 3 } local s = 0; foreach (v in g()) s += v; return s",
  "try { throw { code = 7 } } catch (e) { return e.code }",
  "local r = []; foreach (v in [1, 2.0, \"3\", null]) switch (v) { case 1: r.append(\"one\"); break; case 2: r.append(\"two\"); break; default: r.append(typeof v) } return r.reduce(@(a, b) a + \",\" + b)",
  "local t = { a = 1, [2] = \"b\", \"c\": [3] }; local s = 0; for (local i = 0; i < 10; i++) { if (i % 2) continue; s += i } return s + t.a + t[2] + t.c[0]",
  "enum E { X, Y = 5 } const K = \"k\"; return E.Y + K + __LINE__",
  "return typeof clone [1] + (1 in [1, 2]) + (\"a\" < \"b\") + (-7 % 3) + (5 >>> 1) + (~0)"
]
local n = 0
foreach (src in programs) {
  local direct = compilestring(src, "prog")
  writeclosuretofile("prog.cnut", direct)
  local loaded = loadfile("prog.cnut")
  local a = direct(), b = loaded()
  p((typeof a == "string" || typeof a == "integer" || typeof a == "float" ? a : typeof a) + (a == b ? "" : " MISMATCH " + b))
}
