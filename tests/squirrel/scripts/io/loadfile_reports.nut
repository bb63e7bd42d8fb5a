// exit: success
local o = file("broken.nut", "wb")
foreach (c in "local = 1") o.writen(c, 'b')
o.close()
try { loadfile("broken.nut", true) } catch (e) { print("caught: " + e + "\n") }
try { loadfile("broken.nut") } catch (e) { print("quiet: " + e + "\n") }
