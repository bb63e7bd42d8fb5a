// Line events exist only in code compiled while debug info is on.
function p(x) { print((x == null ? "null" : x) + "\n") }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
enabledebuginfo(true)
local with_lines = compilestring("local a = 1\nlocal b = 2\nreturn a + b", "dbg")
enabledebuginfo(false)
local without_lines = compilestring("local a = 1\nlocal b = 2\nreturn a + b", "nodbg")
local events = []
setdebughook(function(kind, src, line, fn) {
  if (src == "dbg" || src == "nodbg") events.append(kind.tochar() + (kind == 'l' ? line : "") + ":" + src)
})
p(with_lines())
p(without_lines())
setdebughook(null)
p(join(events))
function make_cycle() { local c = {}; c.self <- c }
// Overwrites the stack slots a finished call leaves behind, so that nothing
// but real references keeps an object alive.
function scrub() { local a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0; return a }
make_cycle()
scrub()
local found = resurrectunreachable()
p(typeof found)
p(found.len() >= 1)
// a frame unwound by an error reports its return as well
local unwind = []
function fails() { throw "x" }
function middle() { fails() }
setdebughook(function(kind, src, line, fn) { if (kind != 'l' && (fn == "fails" || fn == "middle")) unwind.append(kind.tochar() + fn) })
try { middle() } catch (e) {}
setdebughook(null)
p(join(unwind))
