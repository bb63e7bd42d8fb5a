// exit: success
// A function that runs out of registers is reported where the compiler was
// when they ran out (the line of the offending declaration or expression),
// not at the end of the source.
function p(x) { print((x == null ? "null" : x) + "\n") }
function rep(s, n) { local r = ""; for (; n > 0; n = n >> 1, s += s) if (n & 1) r += s; return r }
local many_locals = ""
for (local i = 0; i < 300; i++) many_locals += "local v" + i + " = " + i + "\n"
local sources = [
  many_locals + "print(v1)\n",
  "local a = 1\nlocal b = " + rep("[", 300) + rep("]", 300) + "\nlocal c = 3\n",
  "local a = 1\n\nlocal t = " + rep("{ a = ", 300) + "1" + rep(" }", 300) + "\n",
  "function f(x) { return x }\nlocal s = " + rep("f(", 300) + "1" + rep(")", 300) + "\n",
]
foreach (i, src in sources) {
  local name = "case" + i + ".nut"
  local f = file(name, "w")
  foreach (c in src) f.writen(c, 'c')
  f.close()
  try { loadfile(name, true); p(name + " compiled") } catch (e) { p(name + ": " + e) }
}
