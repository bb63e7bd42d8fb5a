// Bitwise operators, shifts, comparisons (int/float, NaN, signed zero), <=>, logic.
function p(x) { print((x == null ? "null" : x) + "\n") }
local cases = [
  5 & 3, 5 | 3, 5 ^ 3, ~5, ~-1, 1 << 2 + 1, 1 | 2 ^ 3 & 4,
  -5 >> 1, -5 >>> 60, 1 << 63, 1 << 62, -1 >>> 1, 256 >> 4,
  1 << 64, 1 << 100, 1 << -1, -8 >> 64, 8 >> 100, -8 >>> 64, 5 >> -3,
  3 <=> 2, 2 <=> 3, 2 <=> 2, 2 <=> 2.5, 2.5 <=> 2, 1 <=> 1.0, "a" <=> "a",
  ("a" <=> "c") < 0, ("c" <=> "a") > 0, null <=> 1, 1 <=> null, null <=> null,
  1 < 2, 2 <= 2, 3 > 3, 3 >= 3, 2 < 2.5, 2.5 > 2, "abc" < "abd", "b" > "abc",
  16777217 == 16777216.0, 16777217 > 16777216.0, 16777217 < 16777216.0,
  1 == 1.0, 0.0 == -0.0, 1 == true, null == false, 0 == false, "1" == 1,
  0.0 < -0.0, -0.0 < 0.0, -0.0 > 0.0, 0.0 > -0.0, 0.0 <=> -0.0,
  null < 0, 5 > 3 == true, 1 < 2 == 2 < 3, 1 != 1.0,
  !0 && 1, 0 || "x", null && 1, 0 && 1, 1 && 0.0, "" || 2, !"", ![], !null, !0.0, !-0.0,
  1 ? 2 : 3 ? 4 : 5, 0 ? 2 : 0 ? 4 : 5
]
foreach (v in cases) p(v)
local nan = 0.0 / 0.0
local table = [nan == nan, nan != nan, nan > 1.0, 1.0 > nan, nan < 1.0, 1.0 < nan, nan <=> 1.0, !nan]
foreach (v in table) p(v)
// short-circuit: the right side runs only when needed
local calls = 0
function touch(v) { calls++; return v }
local r1 = touch(0) && touch(1)
local r2 = touch(1) || touch(2)
p(calls)
// `in` looks at the object only
local t = { k = 1 }
p("k" in t)
p("len" in t)
p("k" in t == true)
p(1 in [5, 6])
p(2 in [5, 6])
p(-1 in [5, 6])
p(1.7 in [5, 6])
p(-3 in "abc")
p(3 in "abc")
p(0 in 5)
