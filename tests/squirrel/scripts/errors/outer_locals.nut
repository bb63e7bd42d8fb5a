local base0 = 10
local f = function(x) {
    local y = x + base0
    throw "with outer"
}
f(1)
