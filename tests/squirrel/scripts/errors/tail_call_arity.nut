// A tail call that fails its arity check leaves the caller's frame as it was:
// its locals are reported with their values (only the slots the arguments
// were copied into show those).
function g(n) {
  local q = n * 3
  return (@(x, y) x)(7)
}
try { g.call(this, 4) } catch (e) { print("caught: " + e + "\n") }
// caught further out, the failed call's frame still clears its locals as it
// ends: a cycle among them is collected
function cycle_then_fail() {
  local a0 = 0, a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6, a7 = 7, a8 = 8, a9 = 9
  local c = {}
  c.self <- c
  ::cycle <- c.weakref()
  return (@(x) x)()
}
function catch_it() { try { cycle_then_fail() } catch (e) {} }
catch_it()
collectgarbage()
print("cycle collected: " + (::cycle == null) + "\n")
function f(n) {
  local q = n * 2
  return (@(x) x)()
}
f(5)
