// Every metamethod, on class instances and on tables through a delegate.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
::log <- []
class Vec {
  x = 0; y = 0
  constructor(a, b) { x = a; y = b }
  function _add(o) { return ::Vec(x + o.x, y + o.y) }
  function _sub(o) { return ::Vec(x - o.x, y - o.y) }
  function _mul(k) { return ::Vec(x * k, y * k) }
  function _div(k) { return ::Vec(x / k, y / k) }
  function _modulo(k) { return ::Vec(x % k, y % k) }
  function _unm() { return ::Vec(-x, -y) }
  function _cmp(o) { return (x + y) <=> (o.x + o.y) }
  function _typeof() { return "vec" }
  function _tostring() { return "(" + x + "," + y + ")" }
  function _call(self, a) { return "called " + a + " with " + ::type(self) }
  function _get(k) { if (k == "len2") return x * x + y * y; throw null }
  function _set(k, v) { if (k == "both") { x = v; y = v; return } throw null }
  function _cloned(orig) { ::log.append("cloned from " + orig) }
  function _nexti(prev) { if (prev == null) return "x"; if (prev == "x") return "y"; return null }
}
local a = Vec(1, 2), b = Vec(3, 4)
p(a + b); p(b - a); p(a * 3); p(b / 2); p(b % 2); p(-a)
p(a < b); p(a > b); p(a <= a); p(a <=> b); p(b <=> a); p(a == Vec(1, 2)); p(a != a)
p(typeof a); p(type(a)); p(a("z")); p(a.len2); p(a.tostring())
local m = a
m += b
p(m + " " + a)
a.both = 7
p(a)
local c = clone b
p(c + " " + join(log))
local keys = []
foreach (k, v in b) keys.append(k + "=" + v)
p(join(keys))
local sorted = [Vec(5, 5), Vec(0, 1), Vec(2, 2)]
sorted.sort()
p(join(sorted))
local errors = [
  function() { a.nothing = 1 }, @() a.nothing, @() 1 + a, @() a + "s",
  function() { class NoNext {}; foreach (v in NoNext()) {} }
]
foreach (f in errors) p(err(f))
// _get/_set errors other than null propagate; _cmp must return an integer
class Strict {
  function _get(k) { throw "no " + k }
  function _cmp(o) { return "x" }
}
class NotAString { function _tostring() { return 5 } }
local st = Strict()
p(err(@() st.foo)); p(err(@() st < Strict())); p(NotAString().tostring().find("(instance : ") == 0)
// tables through their delegate
local mt = {
  _add = function(o) { return "add:" + o }
  _sub = function(o) { return "sub:" + o }
  _mul = function(o) { return "mul:" + o }
  _div = function(o) { return "div:" + o }
  _modulo = function(o) { return "mod:" + o }
  _unm = function() { return "unm" }
  _get = function(k) { return "got:" + k }
  _set = function(k, v) { ::log.append("set:" + k + "=" + v) }
  _newslot = function(k, v) { ::log.append("newslot:" + k) }
  _delslot = function(k) { return "del:" + k }
  _typeof = function() { return "special" }
  _tostring = function() { return "T!" }
  _call = function(self, v) { return v * 2 }
  _cloned = function(orig) { ::log.append("tcloned") }
  _cmp = function(o) { return 0 }
}
log.clear()
local tt = { own = 1 }.setdelegate(mt)
p(tt + 1); p(tt - 1); p(tt * 1); p(tt / 1); p(tt % 1); p(-tt)
p(tt.foo); p(tt.own)
tt.bar = 5
tt.own = 2
tt.baz <- 6
tt.own <- 3
p("baz" in tt); p(tt.own)
p(delete tt.q); p(delete tt.own); p("own" in tt)
p(typeof tt); p(type(tt)); p(tt); p(tt + "s"); p("s" + tt); p(tt(21)); p(tt <=> tt); p(tt < {}.setdelegate(mt))
local tc = clone tt
p(join(log))
p(tc.getdelegate() == mt)
p(err(@() 1 + tt))
// increments go through _add
local counter = { n = 0 }.setdelegate({ _add = function(d) { return { n = n + d }.setdelegate(getdelegate()) } })
counter++; counter++; counter--
p(counter.n)
