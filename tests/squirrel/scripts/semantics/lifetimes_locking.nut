// Weakly held bindenv environments, class locking rules, _nexti with unreadable keys.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
// Overwrites the stack slots a finished call leaves behind, so that nothing
// but real references keeps an object alive.
function scrub() { local a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0; return a }
function make_bound() { local env = { v = "env" }; return (function() { return this }).bindenv(env) }
local bound = make_bound()
scrub()
p(bound() == null)
local keep = { v = "kept" }
local bound2 = (function() { return v }).bindenv(keep)
p(bound2())
class Bad { function _nexti(prev) { return prev == null ? "nokey" : null } }
p(err(function() { foreach (k, v in Bad()) {} }))
class Locked { f = 1 }
local inst = Locked()
Locked.rawset("g", 2)
p("g" in Locked)
p(err(@() Locked.newmember("h", 3)))
p(err(@() Locked.rawnewmember("h", 3)))
Locked.rawset("m", function() { return "method" })
p(inst.m())
p(typeof Locked.newmember("n", @() "n", { tag = 1 }, false))
p(Locked.getattributes("n").tag + " " + inst.n())
class Fresh { a = 1 }
Fresh.instance()
p(err(function() { Fresh.b <- 2 }))
class St { static s = 1 }
St.s <- 2
local sti = St()
sti.s = 3
p(sti.s + " " + St.s)
