function g() { yield 1; yield; return 2 }
local it = g(); resume it