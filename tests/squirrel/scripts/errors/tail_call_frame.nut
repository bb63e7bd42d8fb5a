function inner(x) {
    local y = x * 2
    throw "from inner"
}
function outer(z) {
    local unused = z
    return inner(z + 1)
}
outer(1)
