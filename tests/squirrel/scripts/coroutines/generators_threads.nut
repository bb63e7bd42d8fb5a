// Generators (resume, foreach, states) and threads (call, suspend, wakeup, wakeupthrow).
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
function countdown(n) { while (n > 0) yield n--; return "liftoff" }
local g = countdown(2)
p(typeof g); p(g.getstatus())
p(resume g); p(resume g); p(resume g); p(g.getstatus())
p(err(@() resume g))
function bare() { yield; }
local bg = bare()
p(resume bg); p(resume bg); p(bg.getstatus())
local out = []
function letters() { yield "a"; yield "b"; return "not seen" }
foreach (i, v in letters()) out.append(i + v)
local started = countdown(2)
foreach (i, v in started) out.append(i + ":" + v)
p(join(out))
local self_gen
function selfish() { yield resume self_gen }
self_gen = selfish()
p(err(@() resume self_gen)); p(self_gen.getstatus())
function status_inside() { yield ::running_gen.getstatus() }
::running_gen <- status_inside()
p(resume running_gen)
function failing() { yield 1; throw "boom" }
local fg = failing()
resume fg
p(err(@() resume fg)); p(fg.getstatus())
function with_try() { try { yield 1; throw "inside" } catch (e) { yield "caught " + e } }
local wt = with_try()
p(resume wt); p(resume wt)
p(err(@() clone countdown(1)))
function gen_args(a, b = 5) { yield a + b }
p(resume gen_args(1)); p(err(@() gen_args()))
local cg = countdown(1)
p(err(function() { foreach (v in cg) { resume cg } }))
// threads
local worker = newthread(function(a) {
  local got = suspend(a + 1)
  local again = suspend(got * 2)
  return "done " + again
})
p(typeof worker); p(worker.getstatus())
p(worker.call(10)); p(worker.getstatus())
p(worker.wakeup(5)); p(worker.getstatus())
p(worker.wakeup("x")); p(worker.getstatus())
p(err(@() worker.wakeup(1)))
local th
th = newthread(function() { return th.getstatus() })
p(th.call())
local catcher = newthread(function() {
  try { suspend("waiting") } catch (e) { return "caught " + e }
})
p(catcher.call()); p(catcher.wakeupthrow("stop")); p(catcher.getstatus())
local plain = newthread(function() { local r = suspend(); return r })
p(plain.call() == getroottable()); p(plain.wakeup())
local noarg = newthread(function() { return suspend() == this })
noarg.call()
p(noarg.wakeup(getroottable()))
local looping = newthread(function() {
  local n = 0
  while (true) { n = suspend(n + 1) }
})
p(looping.call()); p(looping.wakeup(10)); p(looping.wakeup(20))
p(err(@() suspend(1)) != "no error")
local through = newthread(function() {
  try { return [1].map(function(v) { return suspend(v) }) } catch (e) { return e }
})
p(through.call())
p(err(@() newthread(5)))
// a native function cannot be the body of a thread
p(err(@() newthread(print)) != "no error")
