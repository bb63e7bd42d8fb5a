// exit: success
// A parenthesised expression is a value, never an assignment, ++/-- or delete
// target: each source below fails to compile, reported with its position.
function p(x) { print((x == null ? "null" : x) + "\n") }
local sources = [
  "local a = 1\n(a) = 1",
  "a <- 1; (a) += 1",
  "a <- 1; (a)++",
  "a <- 1; (a)--;",
  "a <- 1; ++(a); a = 2",
  "a <- 1; --(a)\n",
  "t <- {x = 1}\n(t.x) <- 1",
  "t <- {x = 1}\n(t[\"x\"]) = 2",
  "t <- {x = 1}\ndelete (t.x)\nt = 1",
  "local l = 1; delete (l); l = 2",
  "local l = 1; (l) <- 2",
  "local l = 1; ((l)) *= 2",
  "(::x) = 1",
  "class C { function f() { (base) = 1 } }",
  "class C { function f() { (base.x) = 1 } }",
  "class (C) {}",
  "local l; class (l) {}",
  "function f() { (this) = 1 }",
]
foreach (i, src in sources) {
  local name = "case" + i + ".nut"
  local f = file(name, "w")
  foreach (c in src) f.writen(c, 'c')
  f.close()
  try { loadfile(name, true); p(name + " compiled") } catch (e) { p(name + ": " + e) }
}
// Parentheses around a value that is then indexed or called still work.
local t = { x = 1, a = [1, 2] };
(t).x = 5; (t.a)[0] = 7; (t)["y"] <- 8
p(t.x + " " + t.a[0] + " " + t.y)
