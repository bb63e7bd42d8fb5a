// Floats outside the integer range, and NaN, used where an integer is needed:
// the integer is unspecified, but nothing may crash and index errors name the
// float key.
function p(x) { print((x == null ? "null" : x) + "\n") }
function kind(f) { try { return "value " + typeof f() } catch (e) { return "error" } }
function message(f) { try { f(); return "no error" } catch (e) { return e } }
local big = 1e30, nan = 0.0 / 0.0
p(kind(@() big.tointeger())); p(kind(@() (-big).tointeger())); p(kind(@() nan.tointeger()))
p(kind(@() big.tochar())); p(kind(@() "1e30".tointeger())); p(kind(@() "-1e30".tointeger()))
p(message(@() [1, 2, 3][big])); p(message(@() "abc"[big])); p(message(@() {}[big]))
p(message(@() [1, 2].insert(big, 1))); p(message(@() [1, 2].remove(-big)))
local survivors = [
  @() "abc".slice(big), @() "abc".tolower(0, big), @() "x".find("x", big), @() [1].resize(big),
  @() array(1e19), @() array(nan), @() [1, 2].slice(-big, big), @() (big).tointeger() + 1,
  @() file("f.bin", "wb+").writen(big, 'l'), @() file("f.bin", "wb+").writen(-big, 'i'),
  @() file("f.bin", "wb+").seek(big), @() file("f.bin", "wb+").seek(nan, 'e')
]
local n = 0
foreach (f in survivors) { try { f() } catch (e) {} n++ }
p(n + " survived")
