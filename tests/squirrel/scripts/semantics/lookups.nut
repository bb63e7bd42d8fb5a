// Keys in error texts, `this` and `base` in odd places, :: compound assignment.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
local t = {}
class C { static s = 1; f = 2; function plain() { return base } }
local cases = [
  @() t[true], @() t[null], @() t[-7], @() t[1e20], @() t[[]], @() t[C],
  function() { delete C.f }, function() { delete [1][0] }, function() { delete "s".x },
  function() { t[true] = 1 }, @() C().plain(), @() (function() { return typeof this }).call(null),
  @() "-0x10".tointeger(16), @() "101".tointeger(2), @() "z".tointeger(36), @() (0.1).tostring(),
  @() (1e15).tostring(), @() (-1.5e-7).tostring(), @() (100).tofloat().tostring(), @() (-0.0).tointeger()
]
foreach (f in cases) {
  local r
  try { r = f() } catch (e) { r = "error: " + e }
  p(r)
}
::counter <- 1
::counter += 4
::counter++
p(::counter)
local fn = function() { ::counter *= 2; return counter }
p(fn())
