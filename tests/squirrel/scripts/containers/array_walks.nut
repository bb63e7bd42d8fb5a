// map/apply/filter/reduce walk the length the array had when they started and
// never read past its end; sort of fewer than two elements calls nothing; weak
// references stay weak where elements are moved.
function p(x) { print((x == null ? "null" : x) + "\n") }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }

// callbacks that grow the array: the walk stops at the starting length
local a = [1, 2, 3];
p(join(a.map(function(x) { a.append(x * 10); return x + 1 })));
p(join(a));
a = [1, 2, 3];
a.apply(function(x) { a.append(0); return x * 2 });
p(join(a));
a = [1, 2, 3];
p(join(a.filter(function(i, x) { a.push(x); return true })));
a = [1, 2, 3];
p(a.reduce(function(acc, x) { a.append(100); return acc + x }));
p(a.len());

// callbacks that shrink the array: never a read past its end
foreach (name in ["map", "apply", "filter", "reduce"]) {
    local b = [1, 2, 3, 4, 5, 6];
    local calls = 0;
    local f = name == "filter" ? function(i, x) { calls++; b.resize(2); return true }
            : name == "reduce" ? function(acc, x) { calls++; b.resize(2); return acc + x }
            : function(x) { calls++; b.resize(2); return x };
    local r = b[name](f);
    p(name + ": " + calls + " call(s), array " + join(b));
}
local c = [1, 2, 3];
c.apply(function(x) { c.clear(); return 9 });
p("apply after clear: [" + join(c) + "]");

// sort of fewer than two elements never calls the comparator
foreach (arr in [[], [5]]) {
    local called = false;
    arr.sort(function(x, y) { called = true; return 0 });
    p(arr.len() + " element(s), comparator called: " + called);
}
local bad = [1];
bad.sort(function(x, y) { return "not a number" });
p("one element with a broken comparator: " + bad[0]);

// weak references stay weak: literal, extend, top, pop, sort
local t = {name = "t"}, u = {name = "u"};
local w = [t.weakref()];
p(typeof w.top());
p(typeof w[0] + " " + w[0].name);
local e = [];
e.extend(w);
e.extend(e);
p(typeof e.top() + " " + e.len());
p(typeof e.pop());
local s = [u.weakref(), t.weakref()];
s.sort(function(x, y) { return x.ref().name <=> y.ref().name });
p(typeof s.top() + " " + s[0].name + s[1].name);
