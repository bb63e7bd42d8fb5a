// String and number default delegates, indexing and conversions.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
local s = "Hello"
local cases = [
  s.len(), s[1], s[-1], s[-5], s.slice(1, 3), s.slice(-3), s.slice(2, -1), s.slice(5),
  s.find("l"), s.find("l", 3), s.find("z"), s.find("H", 5), "".find(""), s.find(""),
  s.tolower(), s.toupper(), s.toupper(1, 3), s.tolower(-2),
  "12abc".tointeger(), "0x1F".tointeger(), "1F".tointeger(16), "0x1F".tointeger(16),
  "1.9".tointeger(), "1e3".tointeger(), "  -42".tointeger(), "+7".tointeger(),
  "99999999999999999999".tointeger(), "-99999999999999999999".tointeger(), "777".tointeger(8),
  "12".tofloat(), "1e3".tofloat(), "2.5".tofloat(), "-0.5x".tofloat(),
  s.tostring(), "\xff"[0], "\u00e9"[0], "a\0b".len(), "a\0b"[2],
  (3.7).tointeger(), (-3.7).tointeger(), (65).tochar(), (321).tochar(), (66.9).tochar(),
  (5).tofloat() / 2, true.tointeger(), false.tofloat(), true.tofloat() + 1,
  (1.5).tostring() + "x", (7).weakref(), (2.5).weakref(), true.tostring(), (10).tostring().len(),
  "a" < "b", "abc" + "def", s.weakref().ref(), typeof s.weakref(), "ab" == "a" + "b"
]
foreach (v in cases) p(v)
local errors = [
  @() s.slice(3, 1), @() s.slice(0, 10), @() s.slice(-10), @() s.toupper(2, 9),
  @() "abc".tointeger(), @() "".tointeger(), @() "inf".tofloat(), @() "x1".tofloat(),
  @() s[5], @() s[-6], @() s.nothing, @() s.slice("x"), @() s.find(1),
  @() (5).nothing, @() null.x, @() true.len(),
  function() { s[0] = 1 }, function() { local n = 5; n.x = 1 }, function() { local n = null; n.x <- 1 }
]
foreach (f in errors) p(err(f))
print("a\0b"); print("|\n")
// embedded NUL bytes end the text for comparisons and searching; case
// conversion touches ASCII letters only
local x = "a\0b", y = "a\0c"
p(x <=> y); p(x == y); p(x.find("b")); p("\xe9A".tolower()[1]); p("\xe9".toupper()[0])
