// Parameters, defaults, varargs, closures, lambdas, this binding, tail calls.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
// defaults are evaluated once per closure creation and shared between calls
function mk() { return function(a, b = []) { b.append(a); return b.len() } }
local f1 = mk()
p(f1(1)); p(f1(2))
local f2 = mk()
p(f2(1))
local counter = 0
function next_id() { counter++; return counter }
local h = function(x = next_id()) { return x }
p(h()); p(h()); p(h(9)); p(counter)
function def3(a, b = 2, c = 3) { return a + "," + b + "," + c }
p(err(@() def3()))
// arity
function two(a, b) { return a + b }
function va(a, ...) { return a + ":" + vargv.len() + ":" + (vargv.len() ? vargv[vargv.len() - 1] : "-") }
p(va(1)); p(va(1, 2, 3))
p(err(@() two(1)))
p(err(@() two(1, 2, 3)))
p(err(@() va()))
p(two(1 2))
p(vargv.len())
// closures capture variables, not values
local fs = []
for (local i = 0; i < 3; i++) fs.append(@() i)
p(fs[0]() + "," + fs[2]())
local gs = []
for (local i = 0; i < 3; i++) { local j = i; gs.append(@() j) }
p(gs[0]() + "," + gs[2]())
local hs = []
foreach (k, v in [10, 20]) hs.append(@() k + ":" + v)
p(hs[0]())
function make_counter() { local n = 0; return { inc = function() { return ++n }, get = @() n } }
local c = make_counter()
c.inc(); c.inc()
p(c.get())
local c2 = make_counter()
p(c2.inc())
local x = 1
local setx = function(v) { x = v }
setx(5)
p(x)
function outer_fn() { local o = "o"; return function() { return function() { return o + "!" } } }
p(outer_fn()()())
// a local function does not see itself; a global one does
local function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) }
p(fact(1))
p(err(@() fact(3)))
function gfact(n) { return n <= 1 ? 1 : n * gfact(n - 1) }
p(gfact(20))
// lambdas
local sq = @(v) v * v
p(sq(4))
p((@(a, b = 10) a + b)(1))
p([3, 1, 2].map(@(v) v * 2).reduce(@(a, b) a + b))
// `this` in the various call forms
local obj = { name = "obj", who = function() { return name } }
local other = { name = "other" }
p(obj.who())
p(obj.who.call(other))
p(obj.who.pcall(other))
p(obj.who.acall([other]))
p(obj.who.pacall([obj]))
local bound = obj.who.bindenv(other)
p(bound())
p(bound.call(obj))
obj.b <- bound
p(obj.b())
local loose = obj.who
name <- "root"
p(loose())
p(err(@() two.call()))
function add3(a, b) { return this.k + a + b }
p(add3.call({ k = 100 }, 1, 2))
p(add3.acall([{ k = 10 }, 1, 2]))
// nested function statements go into the caller's this
function host() { function inner_made() { return "made" } }
host()
p(inner_made())
local tbl = { setup = function() { function m() { return "in table" } } }
tbl.setup()
p(tbl.m())
// tail calls run in constant stack, plain recursion just deep
function loop(n, acc) { if (n == 0) return acc; return loop(n - 1, acc + 1) }
p(loop(200000, 0))
function depth(n) { if (n == 0) return 0; return 1 + depth(n - 1) }
p(depth(5000))
// nesting through natives is limited
function deep(n) { return deep.pcall(this, n + 1) }
p(err(@() deep(0)))
// callee() and getinfos()
function who_am_i() { return callee() == who_am_i }
p(who_am_i())
local info = def3.getinfos()
p(info.name + " " + info.native + " " + info.varargs + " " + info.parameters.len())
foreach (n in info.parameters) p(n)
p(info.defparams.len() + " " + info.defparams[0])
local vinfo = va.getinfos()
p(vinfo.varargs + " " + vinfo.parameters.top())
p(typeof vinfo.varargs)
p(print.getinfos().native)
p((function() {}).getinfos().name)
