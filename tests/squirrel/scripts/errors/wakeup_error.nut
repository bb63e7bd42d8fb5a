local t = newthread(function() {
    suspend(1)
    throw "after wakeup"
})
t.call()
local f = function(a) { throw "through acall " + a }
try { f.acall([this, 7]) } catch (e) {}
t.wakeup()
