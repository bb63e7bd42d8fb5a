// array.sort: heap order of equal keys, comparator results and failures.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + v; return s }
local a = [5, 3, 9, 1, 7, 3, 0, -2]
a.sort(); p(join(a))
a.sort(@(x, y) y <=> x); p(join(a))
local m = [2.5, 1, "b", "a"].slice(0, 2); m.sort(); p(join(m))
local recs = [[1, "a"], [0, "b"], [1, "c"], [0, "d"], [1, "e"], [0, "f"]]
recs.sort(@(x, y) x[0] <=> y[0])
p(join(recs.map(@(r) r[1])))
local f = [3, 1, 2]; f.sort(@(x, y) (x - y) * 2.5); p(join(f))
local seen = null
local pair = [1, 2]; pair.sort(function(x, y) { seen = this; return 0 }); p(seen == getroottable())
p(err(@() [2, 1].sort(@(x, y) x < y)))
p(err(@() [2, 1].sort(function(x, y) { throw 5 })))
p(err(@() [2, 1].sort(function(x, y) { throw "mine" })))
p(err(@() [1, "a"].sort()))
p(err(@() [1, 2].sort(@(x, y) -1)))
p(err(@() [1, 2].sort(1)))
local empty = []; empty.sort(); p(empty.len())
local one = [5]; one.sort(); p(one[0])
local cmps = { v = 0, _cmp = function(o) { return v <=> o.v } }
local objs = [3, 1, 2].map(@(n) { v = n }.setdelegate(cmps))
objs.sort(); p(join(objs.map(@(o) o.v)))
