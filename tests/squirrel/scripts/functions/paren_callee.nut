// A parenthesised callee is a plain value: `(o.f)()` passes the caller's `this`
// (the root table at top level), not `o`; without parentheses `o` is `this`.
function p(x) { print((x == null ? "null" : x) + "\n") }
function who() {
    if (this == getroottable()) return "root"
    return typeof this == "table" && "name" in this ? this.name : typeof this
}
local o = { name = "o", f = who, inner = { name = "inner", f = who } }
class C { name = "C instance"; function m() { return who.call(this) } function who2() { return who() } }
C.who3 <- who
local c = C()
local k = "f"
p("o.f()        " + o.f())
p("(o.f)()      " + (o.f)())
p("(o[k])()     " + (o[k])())
p("((o.f))()    " + ((o.f))())
p("(o).f()      " + (o).f())
p("(o.inner).f() " + (o.inner).f())
p("(o.inner.f)() " + (o.inner.f)())
p("(::who)()    " + (::who)())
p("(0, o.f)()   " + (0, o.f)())
p("c.who3()     " + c.who3())
p("(c.who3)()   " + (c.who3)())
// inside a method the caller's `this` is the object the method runs on
local caller = { name = "caller", run = function(t) { return (t.f)() + " " + t.f() } }
p("in a method  " + caller.run(o))
// a delegate method keeps its object only without parentheses
local d = { name = "d" }.setdelegate({ g = who })
p("d.g() (d.g)() " + d.g() + " " + (d.g)())
// as a tail call too
function tail(t) { return (t.f)() }
p("tail         " + caller.run.call({ name = "other" }, o) + " " + tail(o))
