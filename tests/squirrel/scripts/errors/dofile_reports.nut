// exit: success
local o = file("thrower.nut", "wb")
foreach (c in "throw \"from dofile\"") o.writen(c, 'b')
o.close()
try { dofile("thrower.nut") } catch (e) { print("caught " + e + "\n") }
