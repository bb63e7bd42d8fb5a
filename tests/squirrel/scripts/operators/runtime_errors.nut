// Errors raised by operators; every one is caught and its message printed.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
local mn = -9223372036854775807 - 1
local zero = 0
local cases = [
  @() 1 / 0,
  @() 1 % 0,
  @() mn / -1,
  @() mn % -1,
  @() 1.0 / 0,
  @() 1.5 % zero,
  function() { local t = { x = 5 }; t.x %= 0 },
  function() { local t = { x = 5 }; t.x /= zero },
  @() 1 + {},
  @() {} - 1,
  @() [] * 2,
  @() null / 2,
  @() "a" % 2,
  @() "a" - "b",
  @() true + 1,
  @() -{},
  @() -"s",
  @() ~1.5,
  @() 1 & 1.0,
  @() 1 & (3 == 3),
  @() "a" << 1,
  @() 1 < "a",
  @() 1.5 < "a",
  @() 0.1 < [],
  @() {} < [],
  @() true < 1,
  @() "b" >= 2,
  @() 1 instanceof 2,
  @() clone 5,
  @() clone "s",
  @() (5)(),
  @() null(),
  @() delete zero.x,
  @() resume 5,
  @() {}["0123456789012345678901234567890123456789012345678901234567890123456789"]
]
foreach (f in cases) p(err(f))
