local t = { x = 1, f = function() { return this } }
(t.x) = 2
(t).x = 3
((t.f))()
(t["x"])++
++(t.x)
delete (t.x)
(t.x) <- 4
class (t.C) {}
