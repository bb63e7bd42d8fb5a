print("not run")
local x =
