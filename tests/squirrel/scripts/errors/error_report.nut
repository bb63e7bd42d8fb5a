// An uncaught error: the report names every frame and prints each local by type.
function inner(t, n) {
    local f = 0.3
    local s = "text"
    local b = true
    local nothing = null
    local big = 0x100000005
    return t.missing + n
}
function outer() {
    local arr = [1]
    local r = inner({}, 2)
    return r
}
print("before\n")
outer()
print("never\n")
