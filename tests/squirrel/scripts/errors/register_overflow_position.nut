// exit: success
// A function has 256 registers. One that runs out is reported where the
// compiler was when they ran out (the line and column of the offending
// declaration or expression), not at the end of the source; one level less
// compiles and runs.
function p(x) { print((x == null ? "null" : x) + "\n") }
function rep(s, n) { local r = ""; for (; n > 0; n = n >> 1, s += s) if (n & 1) r += s; return r }
// n top-level locals, then a call with the last one as its argument
function locals(n) {
  local s = ""
  for (local i = 0; i < n; i++) s += "local v" + i + " = " + i + "\n"
  return s + "print(v" + (n - 1) + ")\n"
}
local sources = [
  locals(300),
  locals(251),
  locals(252),
  "local a = 1\nlocal b = " + rep("[", 300) + rep("]", 300) + "\nlocal c = 3\n",
  "local b = " + rep("[", 254) + rep("]", 254) + "\nprint(typeof b)\n",
  "local b = " + rep("[", 255) + rep("]", 255) + "\n",
  "local a = 1\n\nlocal t = " + rep("{ a = ", 300) + "1" + rep(" }", 300) + "\n",
  "function f(x) { return x }\nlocal s = " + rep("f(", 300) + "1" + rep(")", 300) + "\n",
  "local x = " + rep("1+(", 253) + "1" + rep(")", 253) + "\nprint(x)\n",
  "local x = " + rep("1+(", 254) + "1" + rep(")", 254) + "\n",
  rep("1+(", 254) + "1" + rep(")", 254) + "\n",
  "local x = 1\nif (" + rep("1+(", 254) + "x" + rep(")", 254) + " < 2) print(x)\n",
]
foreach (i, src in sources) {
  local name = "case" + i + ".nut"
  local f = file(name, "w")
  foreach (c in src) f.writen(c, 'c')
  f.close()
  try {
    local compiled = loadfile(name, true)
    print(name + " runs: ")
    compiled()
    p("")
  } catch (e) { p(name + ": " + e) }
}
// a function using all 256 registers survives its compiled form
writeclosuretofile("all_registers.cnut", compilestring(locals(251)))
print("compiled form runs: ")
loadfile("all_registers.cnut")()
p("")
