// exit: success
// Errors inside threads are reported on the thread's own stack, then raised in the caller.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
local t = newthread(function(x) { if (x) throw "bad " + x; return "ok" })
p(err(@() t.call(1)))
p(t.getstatus())
p(t.call(0))
local t2 = newthread(function() { suspend(1); throw "later" })
t2.call()
p(err(@() t2.wakeup()))
p(t2.getstatus())
local t3 = newthread(function() { suspend(1); return 3 })
t3.call()
p(err(@() t3.wakeupthrow("thrown")))
p(t3.getstatus())
p(t3.call() + " " + t3.wakeup())
