// if/else, loops, break/continue, switch fall-through, try/catch/throw.
function p(x) { print((x == null ? "null" : x) + "\n") }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
local out = []
// if / else chains, else binds to the nearest if
foreach (v in [0, 1, 2]) {
  if (v == 0) out.append("zero")
  else if (v == 1) out.append("one"); else out.append("many")
}
if (1) if (0) out.append("inner"); else out.append("nearest")
p(join(out))
// while, do-while (body runs once even when false), for with continue/break
out = []
local i = 0
while (i < 5) { i++; if (i == 2) continue; if (i == 4) break; out.append(i) }
do { out.append("d") } while (false)
for (local j = 0; j < 10; j += 3) { if (j == 3) continue; out.append(j) }
for (;;) { out.append("ever"); break }
local k = 0
for (k = 5, i = 0; k > 3; k--, i++) out.append(k + "/" + i)
p(join(out))
// nested loops: break/continue act on the innermost loop only
out = []
for (local a = 0; a < 3; a++) {
  for (local b = 0; b < 3; b++) { if (b == 1) continue; if (b == 2) break; out.append(a + "" + b) }
  if (a == 1) break
}
p(join(out))
// foreach over arrays, strings, a single-key table, a generator
out = []
foreach (idx, v in ["x", "y"]) out.append(idx + v)
foreach (c in "hi") out.append(c)
foreach (key, val in { only = 1 }) out.append(key + val)
function two() { yield "g1"; yield "g2"; return "ignored" }
foreach (n, v in two()) out.append(n + v)
local grow = [1, 2]
foreach (v in grow) { if (v < 4) grow.append(v + 2); out.append(v) }
p(join(out))
// switch: lazy labels, fall-through, default, == semantics, break
function sw(x) {
  local r = []
  switch (x) {
    case 1: r.append("one")
    case 2.0: r.append("two"); break
    case "s": r.append("string")
    default: r.append("default")
  }
  return join(r)
}
foreach (v in [1, 2, "s", 9, 1.0]) p(sw(v))
local labels = []
function lbl(v) { labels.append(v); return v }
switch (2) { case lbl(1): break; case lbl(2): break; case lbl(3): break }
p(join(labels))
// continue inside switch goes to the loop
out = []
foreach (v in [1, 2, 3]) { switch (v) { case 2: continue; default: out.append(v) } }
p(join(out))
// try / catch any value, nesting, rethrow, break out of try
local thrown = [null, 1, 2.5, "s", [1], true]
foreach (v in thrown) {
  try { throw v } catch (e) { out = e; p(typeof out) }
}
try {
  try { throw "inner" } catch (e) { throw e + "+outer" }
} catch (e) { p(e) }
local seen = []
while (true) { try { seen.append("t"); break } catch (e) { seen.append("never") } }
for (local n = 0; n < 2; n++) { try { if (n == 0) continue; seen.append(n) } catch (e) {} }
function from_try() { try { return "returned" } catch (e) { return "caught" } }
seen.append(from_try())
try { [].pop() } catch (e) { seen.append(e) }
p(join(seen))
// block scopes and shadowing
local v = "outer"
{ local v = "inner"; p(v) }
p(v)
local a1 = 1, b1 = a1 + 1
p(b1)
local uninit
p(uninit)
;
local dw = 0
do dw += 2 while (dw < 5)
p(dw)
p("end")
