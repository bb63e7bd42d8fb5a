// Base chains, computed class members, statics from methods, captured vargv.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
class A { function who() { return "A" } }
class B extends A { function who() { return "B>" + base.who() } }
class C extends B { function who() { return "C>" + base.who() } }
p(C().who())
class K {
  ["dyn" + 1] = 5
  static s = "static"
  function gets() { return s }
  function getd() { return dyn1 }
}
p(K().gets() + " " + K().getd() + " " + K.dyn1)
function keeps(...) { return @() vargv.len() + ":" + vargv[0] }
p(keeps("x", "y")())
enum Mode { Read, Write = 5 }
function describe(m) {
  switch (m) {
    case Mode.Read: return "read"
    case Mode.Write: return "write"
    default: return "other"
  }
}
p(describe(0) + " " + describe(5) + " " + describe(1))
class Strict { function _inherited(attrs) { throw "sealed" } }
p(err(function() { class Sub extends Strict {} }))
p("Sub" in getroottable())
p(err(@() assert(false, "message")))
p(callee() != null)
local order = []
function mark(v) { order.append(v); return v }
local tbl = { a = mark(1), b = mark(2) }
local arr = [mark(3), mark(4)]
mark(5) + mark(6) * mark(7)
local obj = { f = function(x, y) { return x } }
obj[mark("key") == "key" ? "f" : "g"](mark(8), mark(9))
local s = ""
foreach (v in order) s += v + " "
p(s)
local x = 0
local y = (x = 3, x + 1)
p(x + " " + y)
local a = [0, 0]
local i = 0
a[i++] = i
p(a[0] + "," + a[1] + " " + i)
