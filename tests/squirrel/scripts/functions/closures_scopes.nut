// Captured variables are closed when their scope ends by any route.
function p(x) { print((x == null ? "null" : x) + "\n") }
function show(fs) { local s = ""; foreach (i, f in fs) s += (i ? "," : "") + f(); return s }
local fs = []
for (local i = 0; i < 4; i++) {
  local j = i * 10
  if (i % 2) { fs.append(@() j); continue }
  fs.append(@() j + 1)
}
p(show(fs))
fs = []
local k = 0
while (true) {
  local m = k
  fs.append(@() m)
  if (++k == 3) break
}
p(show(fs))
fs = []
foreach (v in ["a", "b"]) { local w = v + v; fs.append(@() w) }
p(show(fs))
fs = []
for (local i = 0; i < 2; i++) {
  try { throw "e" + i } catch (e) { fs.append(@() e) }
}
p(show(fs))
function gen() { local n = 0; while (true) { local cur = n; yield @() cur; n++ } }
local g = gen()
local g0 = resume g, g1 = resume g
p(g0() + "," + g1())
function shared() {
  local v = 1
  local get = @() v
  local set = function(x) { v = x }
  set(5)
  local before = get()
  v = 7
  return [before, get, set]
}
local r = shared()
p(r[0] + " " + r[1]())
r[2](9)
p(r[1]())
