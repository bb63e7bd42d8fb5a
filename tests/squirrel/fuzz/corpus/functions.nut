function f(a, b = 2, ...) { return vargv }
local g = function(x) { return x * 2 }
local h = @(y) y + 1