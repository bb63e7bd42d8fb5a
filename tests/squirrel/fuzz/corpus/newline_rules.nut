local t = [1
2]
local f = print
("x")
++i