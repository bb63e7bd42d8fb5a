// exit: success
// Where some compile errors are reported: a hexadecimal literal too long for
// 64 bits after all its digits; a `++`/`--` after an expression once the
// token that follows has been read (on the next line if it stands there);
// `case`/`default` outside a switch where a `}` was expected.
function p(x) { print((x == null ? "null" : x) + "\n") }
local sources = [
  "local x = 0x123456789abcdef012 + 1\n",
  "local a = 1\nlocal x = 0x00000000000000001\n",
  "local a = 13 -- ;\n",
  "local a = 13 --\n\nprint(a)\n",
  "local t = {}\nt.f() ++ 1\n",
  "{\n  case 1: p(1)\n}\n",
  "function f() {\n  local x = 1\n  default: return x\n}\n",
  "switch (1) {\n  case 1: { case 2: }\n}\n",
  "case 1: p(1)\n",
]
foreach (i, src in sources) {
  local name = "case" + i + ".nut"
  local f = file(name, "w")
  foreach (c in src) f.writen(c, 'c')
  f.close()
  try { loadfile(name, true); p(name + " compiled") } catch (e) { p(name + ": " + e) }
}
