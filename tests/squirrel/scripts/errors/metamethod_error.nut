class C {
    function _add(o) { throw "no add" }
}
local c = C()
local r = c + 1
