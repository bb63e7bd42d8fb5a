// getstackinfos: levels, names, lines and the locals of a frame.
function p(x) { print((x == null ? "null" : x) + "\n") }
function describe(i) { return i.func + " " + i.src + " " + i.line }
function where() {
    local i = getstackinfos(1)
    return describe(i)
}
function caller() {
    local r = where()
    return r
}
p(caller())
p(describe(getstackinfos(0)))
p(getstackinfos(50))
function locs(a) {
    local b = a + 1
    local l = getstackinfos(1).locals
    local names = []
    foreach (k, v in l) names.append(k)
    names.sort()
    local s = ""
    foreach (n in names) s += n + " "
    return s + (l.a + l.b)
}
p(locs(1))
local anon = function() { return getstackinfos(1).func }
p(anon())
p(describe(getstackinfos(1)))
