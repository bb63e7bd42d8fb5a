// exit: success
local t = newthread(function() {
    suspend("first")
    return "never"
})
print(t.call() + "\n")
local r = t.wakeupthrow("thrown in", false)
print((r == null) + " " + t.getstatus() + "\n")
