// The base library's functions and values.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
p(_version_); p(_versionnumber_); p(_charsize_ + " " + _intsize_ + " " + _floatsize_)
function gen() { yield 1 }
class C {}
local values = [null, 1, 1.0, true, "", {}, [], print, gen, gen(), newthread(gen), C, C(), C.weakref()]
local types = []
foreach (v in values) types.append(type(v))
p(join(types))
local typeofs = []
foreach (v in values) typeofs.append(typeof v)
p(join(typeofs) == join(types))
p(err(@() print())); p(err(@() print(1, 2))); p(err(@() type()))
p(err(@() assert(0))); p(err(@() assert(null))); p(err(@() assert(0.0))); p(err(@() assert(false)))
p(err(@() assert(1))); p(err(@() assert("")))
p(compilestring("return 1 + 2")())
p(compilestring("return vargv.len() + \":\" + vargv[1]")(0, "a", "b"))
p(compilestring("return __FILE__", "named")()); p(compilestring("return __FILE__")())
p(err(@() compilestring("x = = 2"))); p(err(@() compilestring(5)))
p(compilestring("return 1\x00 + 2")())
local nothing = compilestring("")
p(typeof nothing); p(nothing())
function who_am_i() { return callee() == who_am_i }
p(who_am_i())
p(dummy())
p(typeof collectgarbage())
function make_cycle() { local c = {}; c.self <- c }
// Overwrites the stack slots a finished call leaves behind, so that nothing
// but real references keeps an object alive.
function scrub() { local a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0; return a }
make_cycle()
scrub()
p(collectgarbage() >= 1)
local infos = null
function where() { infos = getstackinfos(2); return getstackinfos(1) }
local level0 = where()
p(infos.func + " " + infos.src + " " + infos.line + " " + ("infos" in infos.locals) + " " + ("level0" in infos.locals))
p(level0.func + " " + level0.src + " " + level0.line)
local native_level = getstackinfos(0)
p(native_level.func + " " + native_level.src + " " + native_level.line + " " + native_level.locals.len())
p(getstackinfos(100))
function locals_of() { local mine = 3; return getstackinfos(2).locals.mine }
p(err(@() locals_of()))
function locals_here(a) { local mine = 3; local l = getstackinfos(1).locals; return l.mine + l.a + " " + (typeof l["this"]) }
p(locals_here(10))
// debug hook: call and return events of script functions
local events = []
setdebughook(function(kind, src, line, fn) { if (fn == "hooked" && kind != 'l') events.append(kind.tochar()) })
function hooked() { return 1 }
hooked()
setdebughook(null)
hooked()
p(join(events))
