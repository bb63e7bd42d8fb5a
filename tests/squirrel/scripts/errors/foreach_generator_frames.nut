// The hidden locals of foreach and the frames of generators, as reports and
// getstackinfos show them: the iterator is a named local only when the loop
// runs over a plain local; a generator resumed by foreach counts index and
// iterator from 0; `return f()` in a generator is a tail call.
function p(x) { print((x == null ? "null" : x) + "\n") }
function names(level) {
  local r = []
  foreach (k, v in getstackinfos(level).locals) r.append(k)
  r.sort()
  local s = ""
  foreach (n in r) s += " " + n
  return s
}
local arr = [1]
foreach (x in arr) p("over a local:" + names(2))
foreach (x in [1]) p("over a literal:" + names(2))
foreach (i, x in arr.map(@(v) v)) p("over a call:" + names(2))
// a generator that fails when resumed the second time
function failing() { yield "first"; throw "generator failed" }
function loop_over_generator() {
  local gen = failing()
  foreach (v in gen) p("got " + v)
}
try { loop_over_generator.call(this) } catch (e) { p("caught: " + e) }
// the generator's frame gives way to the function it returns through
function helper(n) { if (n < 0) throw "helper failed"; return n * 10 }
function tail(n) { yield 1; return helper(n) }
local g = tail(4)
p(resume g)
p(resume g)
p(g.getstatus())
local seen = []
foreach (v in tail(2)) seen.append(v)
p(seen.len() + " " + seen[0])
function run_tail() {
  local gen = tail(-1)
  resume gen
  return resume gen
}
run_tail()
