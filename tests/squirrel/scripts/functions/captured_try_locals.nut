// Locals of a try block captured by closures keep their last values when the
// block is left by an error, break or continue, even after the registers are reused.
function p(x) { print((x == null ? "null" : x) + "\n") }
local f
try { local v = 1; f = @() v; v = 2; throw "x" } catch (e) { local w = 99 }
local reuse1 = 55, reuse2 = 56
p(f())

local got = []
foreach (i in [1, 2, 3]) {
  try {
    local c = i * 10
    got.append(@() c)
    if (i == 1) continue
    if (i == 2) throw "skip"
    break
  } catch (e) { local junk = "junk" + i }
  local after = -1
}
p(got.map(@(g) g()).reduce(@(a, b) a + " " + b))

// an error from a called function unwinds into a try block of the caller
function fails() { throw "inner" }
local h
try { local s = "kept"; h = @() s; try { local t = "t"; fails() } catch (e) { s = e } fails() } catch (e) {}
local r1 = "r1", r2 = "r2", r3 = "r3"
p(h())
