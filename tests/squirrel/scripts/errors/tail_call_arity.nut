// A tail call that fails its arity check leaves the caller's frame as it was:
// its locals are reported with their values (only the slots the arguments
// were copied into show those).
function g(n) {
  local q = n * 3
  return (@(x, y) x)(7)
}
try { g.call(this, 4) } catch (e) { print("caught: " + e + "\n") }
function f(n) {
  local q = n * 2
  return (@(x) x)()
}
f(5)
