local t = { a = 1, ["b"] = 2, "c": 3, function f() {}, [10] = 4 }
t.d <- 5; delete t.a; t.rawget("b")