class C {}
function gen() { yield 1 }
function show(a, b) {
    local i = -5
    local fl = 0.3
    local s = "str"
    local n = null
    local bt = true
    local bf = false
    local arr = []
    local fn = show
    local nat = print
    local cls = C
    local inst = C()
    local g = gen()
    local th = newthread(gen)
    local w = arr.weakref()
    throw { not_a = "string" }
}
local anon = function() { show(1.5, "two") }
anon()
