// Floats are 32-bit and print with %g; integers convert to float in mixed use.
function p(x) { print((x == null ? "null" : x) + "\n") }
local values = [
  123456.0, 1234567.0, 0.000123456, 1e16, 3.4028235e38, 1e-45, 0.1 + 0.7, 16777217.0,
  16777217 + 0.0, 2147483647 * 1.0, -0.5 * 0, 1.0 / 3 * 3, 100.0 / 7, 5e-324, 1.5e300,
  (0.1).tofloat(), 7 / 2 * 1.0, 7 * 1.0 / 2, 1e5 % 7, -1e5 % 7, 2.5 * 4 == 10, 0.5 - 0.25 == 0.25,
  (1e10).tointeger(), (-2.9).tointeger()
]
foreach (v in values) p(v)
