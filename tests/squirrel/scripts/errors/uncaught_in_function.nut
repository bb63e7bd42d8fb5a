function f(t) {
    return t.k
}
print("before\n")
local tab = {}
f(tab)
print("never\n")
