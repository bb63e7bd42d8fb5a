// A local that is called is read after the call's arguments are evaluated:
// an argument that assigns it changes the function called.
function p(x) { print((x == null ? "null" : x) + "\n") }
local g = function(a) { return "old " + a }
p(g((g = function(a) { return "new " + a }, 0)))
p(g(1))
// the same in a tail call, with several arguments evaluated left to right
function outer() {
  local h = @(a, b) "first " + a + b
  return h("x", (h = @(a, b) "second " + a + b, "y"))
}
p(outer())
// an argument that makes the local uncallable fails the call
local k = @() "never"
try { k((k = 5, 0)) } catch (e) { p(e) }
