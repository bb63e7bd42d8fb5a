// Table and array default delegates, slots, delegation, clone.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
local t = { a = 1, ["b"] = 2, "c": 3, function f() { return "F" }, [10] = "ten" }
p(t.len()); p(t.f()); p(t[10]); p(t.b + t.c)
p("a" in t); p("zz" in t); p(t.rawin("a")); p(t.rawget("a"))
p(err(@() t.rawget("zz"))); p(err(@() t.zz)); p(err(@() t[2.5]))
t.rawset("d", 4); p(t.d); p(t.rawdelete("d")); p(t.rawdelete("d"))
p(delete t.a); p("a" in t); p(err(function() { delete t.a }))
t[null] = 5
p(t.len())
p(err(function() { t[null] <- 5 })); p(err(@() t.rawset(null, 1)))
p(err(function() { t.nope = 1 }))
local keys = {}
keys[1] <- "int"; keys[1.0] <- "float"; keys[true] <- "bool"; keys["1"] <- "str"
p(keys.len()); p(keys[1] + keys[1.0] + keys[true] + keys["1"])
local shadow = {}
shadow.len <- 99
p(shadow.len)
local dup = { x = 1, x = 2 }
p(dup.len() + " " + dup.x)
local cl = { v = [1] }
local cc = clone cl
cc.v.append(2); cc.w <- 1
p(cl.v.len() + " " + cl.len() + " " + cc.len())
t.clear(); p(t.len())
p(typeof t.clear())
// delegation
local proto = { greet = function() { return "hi " + name }, shared = "from proto" }
local obj = { name = "bob" }.setdelegate(proto)
p(obj.greet()); p(obj.shared); p("greet" in obj); p(obj.rawin("greet")); p(obj.getdelegate() == proto)
p(err(@() obj.rawget("shared")))
obj.shared = "written through"
p(proto.shared + " / " + obj.rawin("shared"))
p(err(@() proto.setdelegate(obj))); p(err(@() proto.setdelegate(proto)))
p(typeof obj.setdelegate(null)); p(obj.getdelegate())
p(err(@() obj.setdelegate(5)))
// arrays
local a = [3, 1, 2]
a.append(4); a.push(5)
p(a.len() + " " + a.top() + " " + a.pop() + " " + a.len())
a.insert(0, 0); p(join(a))
p(a.remove(1)); p(join(a))
a.insert(a.len(), 9); p(join(a))
a.reverse(); p(join(a))
a.sort(); p(join(a))
a.sort(@(x, y) y <=> x); p(join(a))
a.sort(@(x, y) (y - x) * 1.5); p(join(a))
a.resize(7, "x"); p(join(a))
a.resize(2); p(join(a))
a.extend([7, 8]); p(join(a))
p(join(a.slice(1, 3))); p(join(a.slice(-2))); p(join(a.slice(4)))
p(join(a.map(@(v) v * 10)))
p(a.apply(@(v) v + 1)); p(join(a))
p(a.reduce(@(acc, v) acc + v))
p(join(a.filter(@(i, v) v % 2 == 1)))
p(a.find(8)); p(a.find(100)); p([1, 2.0].find(2)); p(["1"].find(1))
p(join(array(3, 0))); p(join(array(2))); p(array(2.9).len())
p([].reduce(@(x, y) x + y)); p([7].reduce(@(x, y) x + y))
p(join(["b", "a", "c"].map(@(v) v + v)))
local words = ["pear", "fig", "apple"]
words.sort(); p(join(words))
local this_in_cb = null
local mapped = [1].map(function(v) { this_in_cb = this; return v })
p(typeof this_in_cb)
local orig = [[1], 2]
local cp = clone orig
cp[1] = 3; cp[0].append(9)
p(orig[1] + " " + orig[0].len())
p([1, 2] == [1, 2])
a.clear(); p(a.len())
local arr_errors = [
  @() [].pop(), @() [].top(), @() [1].insert(5, 0), @() [1].insert(-1, 0), @() [1].remove(3),
  @() [1].remove("x"), @() [1][1], @() [1][-1], @() [1]["x"],
  function() { local b = [1]; b[2] = 0 }, function() { local b = [1]; b["x"] = 0 },
  function() { local b = [1]; b[3] <- 0 },
  @() array(-1), @() [1].resize(-1), @() [1].resize("x"), @() array("x"),
  @() [1, 2].sort(@(x, y) x > y), @() [2, 1].sort(function(x, y) { throw {} }),
  @() [2, 1].sort(function(x, y) { throw "own" }),
  @() [1].map(5), @() [1].map(@() 0), @() [1].extend(5)
]
foreach (f in arr_errors) p(err(f))
