// Integer and float arithmetic, wrap-around, 32-bit floats, string concatenation.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
local cases = [
  7 / 2, -7 / 2, 7 / -2, 7 % 3, -7 % 3, 7 % -3, -7 % -3,
  7.0 / 2, 7 / 2.0, 7.5 % 2, -7.5 % 2, 5.5 % -2.0, 2 * 3.5, 1 - 0.25,
  9223372036854775807 + 1, -9223372036854775807 - 2, 3000000000 * 4000000000,
  -(-9223372036854775807 - 1), 16777216.0 + 1, 0.1 * 3,
  "a" + 1, 1 + "a", "x" + 1.5, "x" + true, "x" + null, "" + -0.0, 2 + 3 * 4,
  (2 + 3) * 4, 10 - 2 - 3, 100 / 10 / 5, 2 * 3 % 4, -2 * -3, 1 + 2 + "s" + 1 + 2
]
foreach (v in cases) p(v)
p(0.1 * 3 == 0.3)
p(16777216.0 + 1 == 16777216.0)
p(0.1 + 0.2 == 0.3)
local x = 5
x += 2; p(x)
x -= 10; p(x)
x *= -4; p(x)
x /= 5; p(x)
x %= 2; p(x)
local s = "n"
s += 1; p(s)
s++; p(s)
local f = 1.5
f++; p(f)
local i = 10
p(i++); p(i); p(++i); p(i--); p(--i)
local t = { v = 1 }
t.v += 10; t.v++; ++t.v; p(t.v)
local arr = [1]
arr[0] *= 7; arr[0]--; p(arr[0])
