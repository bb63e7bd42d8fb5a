// A compound assignment to a slot runs its right-hand side first, then reads
// the slot, then writes it. A local used as the container or the key is read
// after the right-hand side too, for the read and the write alike.
function p(x) { print((x == null ? "null" : x) + "\n") }
function subst(s, op) {
  local at = s.find("OP")
  return at == null ? s : s.slice(0, at) + op + subst(s.slice(at + 2), op)
}
// Each case starts its slot at 2; the right-hand side sets it to 10 and gives
// 3, so every operator shows which value it read.
local cases = [
  ["table", "local t = {x = 2}; local function f() { t.x = 10; return 3 } t.x OP f(); return t.x"],
  ["array", "local a = [2]; local function f() { a[0] = 10; return 3 } a[0] OP f(); return a[0]"],
  ["global", "::g <- 2; local function f() { ::g = 10; return 3 } g OP f(); return ::g"],
  ["root", "::g <- 2; local function f() { ::g = 10; return 3 } ::g OP f(); return ::g"],
  ["instance", "class C { x = 2 } local c = C(); local function f() { c.x = 10; return 3 } c.x OP f(); return c.x"],
  ["member", "class C { x = 2; function run(f) { x OP f(this); return x } } return C().run(function(o) { o.x = 10; return 3 })"],
  ["delegate", "local d = {x = 2}; local t = {}.setdelegate(d); local function f() { d.x = 10; return 3 } t.x OP f(); return d.x"],
  ["metamethods", "local store = {x = 2}; local t = {}.setdelegate({ _get = @(k) store[k], _set = function(k, v) { store[k] = v } }); local function f() { store.x = 10; return 3 } t.x OP f(); return store.x"],
]
foreach (c in cases) {
  local r = []
  foreach (op in ["+=", "-=", "*=", "/=", "%="]) {
    local src = subst(c[1], op)
    r.append(compilestring(src)())
  }
  p(c[0] + ": " + r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4])
}
// The value of the expression is the new value of the slot.
local t = {x = 1}
function bump() { t.x = 10; return 1 }
p(t.x += bump())
// a local key changed by the right-hand side: one element is read and written
local a = [10, 20], i = 0
a[i] += (i = 1)
p(a[0] + " " + a[1])
// a local container replaced by the right-hand side: the new one is updated
local u = {k = 1}, old = u
u.k += (u = {k = 100}, 5)
p(old.k + " " + u.k)
// a literal operand reads the slot as well
local s = {n = 7}
s.n -= 2
s.n *= 1.5
p(s.n)
// errors: the right-hand side has run when the read fails
local ran = false
try { ({}).missing += (ran = true, 1) } catch (e) { p(e + ", right-hand side ran: " + ran) }
