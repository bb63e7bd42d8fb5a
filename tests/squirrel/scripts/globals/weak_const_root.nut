// Weak references, const/enum, the root and const tables.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
// weak references
function make_weak() { local t = { x = 1 }; return t.weakref() }
local w = make_weak()
p(typeof w); p(w.ref())
local keep = { x = 2 }
local wk = keep.weakref()
p(wk.ref().x); p(keep.weakref() == wk); p(typeof wk.weakref()); p(wk.weakref().ref() == wk)
p((5).weakref()); p(true.weakref()); p(err(@() null.weakref()))
local holder = { r = null }
function fill(h) { local arr = [1, 2]; h.r = arr.weakref(); return typeof h.r }
p(fill(holder))
// Overwrites the stack slots a finished call leaves behind, so that nothing
// but real references keeps an object alive.
function scrub() { local a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0; return a }
scrub()
p(holder.r)
local list = [keep.weakref()]
p(typeof list[0]); foreach (v in list) p(typeof v)
p(holder.rawget("r"))
// constants and enums are substituted at compile time
function later() { return LATE }
const LATE = 7
const ANSWER = 42
const NAME = "sq"
const NEG = -1.5
const YES = true
enum Color { Red, Green = 10, Blue }
enum Counted { A = 10, B, C = "c", D }
p(ANSWER + " " + NAME + " " + NEG + " " + YES)
p(Color.Red + "," + Color.Green + "," + Color.Blue)
p(Counted.B + "," + Counted.D + "," + Counted.C)
p(getconsttable().ANSWER); p(getconsttable().Color.Blue); p(typeof getconsttable().Color)
p(err(@() later()))
::LATE <- "runtime"
p(later()); p(LATE)
{ local ANSWER = 1; p(ANSWER) }
p(compilestring("return ANSWER + Color.Blue")())
class UsesConst { ANSWER = "member"; function get() { return ANSWER } }
p(UsesConst().get())
local const_errors = ["ANSWER = 3", "local x = Color.Purple", "local x = Color", "const X = 1 + 2",
                      "const X = [1]", "const X = -\"a\"", "enum E { A = [] }"]
foreach (src in const_errors) { try { compilestring(src); p("compiled") } catch (e) { p(e) } }
getconsttable().RUNTIME_ADDED <- 99
p(compilestring("return RUNTIME_ADDED")())
const ANSWER = 43
p(ANSWER)
// root table, :: access and assignment fallback
p(getroottable() == this)
::g1 <- 5
p(g1)
g1 = 6
p(::g1)
g1 += 1
p(g1)
p(err(function() { undefined_name = 1 })); p(err(@() undefined_name)); p(err(@() ::undefined_name))
p(err(function() { ::undefined_name = 1 }))
local scope = { own = "own", lookup = function() { return own + " " + g1 } }
p(scope.lookup())
scope.write <- function() { g1 = 100 }
scope.write()
p(::g1)
local newroot = { marker = "new" }
local compiled_before = function() { return ::g1 }
local old = setroottable(newroot)
local compiled_in_new = compilestring("return marker")
setroottable(old)
p(compiled_in_new()); p(compiled_before()); p(compiled_in_new.getroot() == newroot)
compiled_before.setroot(newroot)
p(err(@() compiled_before()))
p(err(@() setroottable(5))); p(err(@() setconsttable(5)))
local oldconst = setconsttable({ SWAPPED = "yes" })
p(compilestring("return SWAPPED")())
setconsttable(oldconst)
p(compilestring("return ANSWER")())
// compiled form: differs, code compiled at run time uses constants of the script
