// array.sort with a comparator that changes the array's length: what it
// appends stays behind the elements there when the sort began, which are
// ordered; shrinking the array stops the sort with an error.
function p(x) { print((x == null ? "null" : x) + "\n") }
function join(a) { local s = ""; foreach (i, x in a) s += (i ? " " : "") + x; return s }
function err(f) { try { f(); return "no error" } catch (e) { return e } }

local a = [9, 7, 8, 6], grown = false
a.sort(function(x, y) { if (!grown) { grown = true; a.push(100) } return x <=> y })
p(join(a))

local b = [3, 1, 2], calls = 0
b.sort(function(x, y) { calls++; b.append(-calls); return x <=> y })
p(b.len() == 3 + calls)
p(join(b.slice(0, 3)) + " | " + join(b.slice(3).map(@(x) -x)))

class Key {
    v = 0; into = null
    constructor(v, into) { this.v = v; this.into = into }
    function _cmp(o) { if (into.len() < 4) into.push(Key(0, into)); return v <=> o.v }
}
local keys = []
keys.extend([Key(2, keys), Key(3, keys), Key(1, keys)])
keys.sort()
p(join(keys.map(@(k) k.v)))

local c = [5, 3, 1, 4, 2, 9, 0]
p(err(@() c.sort(function(x, y) { c.resize(1); return x <=> y })))
p(c.len())
local d = [5, 3, 1, 4]
p(err(@() d.sort(function(x, y) { d.pop(); d.push(x); return x <=> y })))
