// Errors raised inside library natives, by metamethods the VM calls for its
// own purposes (_tostring, _typeof, _nexti) and by iteration and generators,
// caught by the script: the message, then the same call works again.
function p(x) { print((x == null ? "null" : x) + "\n") }

class Loud { function _tostring() { throw "no text" } }
class Vague { function _typeof() { throw "no type" } }
class NoNext {}
class BrokenNext { function _nexti(i) { throw "no next" } }
class StrayNext { function _get(k) { throw null } function _nexti(i) { return i == null ? "nowhere" : null } }
class Picky { function _cmp(o) { throw "no comparing" } }
class Odd { function _cmp(o) { return "x" } }
function gen() { yield 1 }
function selfish() { local me = ::running; yield 0; foreach (v in me) {} }
function selfresume() { yield 0; resume ::running }
function thrower() { yield 1; throw "gen failed" }
local dead = gen(); resume dead; resume dead

local cases = [
    // library natives
    ["sort comparator throws", @() [3, 1, 2].sort(function(a, b) { throw "cmp" })],
    ["sort comparator throws null", @() [3, 1, 2].sort(function(a, b) { throw null })],
    ["sort comparator throws number", @() [3, 1, 2].sort(function(a, b) { throw 7 })],
    ["sort comparator errs", @() [3, 1, 2].sort(@(a, b) a.nope)],
    ["sort result not numeric", @() [3, 1, 2].sort(@(a, b) "x")],
    ["sort array shrunk", function() { local a = [3, 1, 2, 5]; a.sort(function(x, y) { a.clear(); return 0 }) }],
    ["sort incomparable", @() [3, "a", 2].sort()],
    ["sort _cmp throws", @() [Picky(), Picky()].sort()],
    ["sort _cmp not integer", @() [Odd(), Odd()].sort()],
    ["map callback", @() [1, 2].map(@(v) v.nope)],
    ["apply callback", @() [1, 2].apply(function(v) { throw "apply " + v })],
    ["filter callback", @() [1, 2].filter(function(i, v) { throw null })],
    ["reduce callback", @() [1, 2, 3].reduce(function(a, b) { throw a + b })],
    ["huge array", @() array(0x7fffffff)],
    // metamethods the VM calls
    ["_tostring throws", @() Loud().tostring()],
    ["_tostring in concat", @() "a" + Loud()],
    ["_tostring in print", @() print(Loud())],
    ["_typeof throws", @() typeof Vague()],
    ["_nexti missing", function() { foreach (k, v in NoNext()) {} }],
    ["_nexti throws", function() { foreach (k, v in BrokenNext()) {} }],
    ["_nexti invalid idx", function() { foreach (k, v in StrayNext()) {} }],
    // iteration and generators
    ["foreach integer", function() { foreach (v in 5) {} }],
    ["foreach null", function() { local n = null; foreach (k, v in n) p(v) }],
    ["foreach function", function() { foreach (v in p) {} }],
    ["foreach running generator", function() { local g = selfish(); ::running <- g; resume g; resume g }],
    ["generator throws in foreach", function() { foreach (v in thrower()) {} }],
    ["resume dead generator", @() resume dead],
    ["resume running generator", function() { local g = selfresume(); ::running <- g; resume g; resume g }],
]
for (local round = 0; round < 2; round++) {
    foreach (c in cases) {
        try { c[1](); p(c[0] + ": no error") } catch (e) { p(c[0] + ": " + (e == null ? "null" : e)) }
    }
}

// caught errors leave the loop state whole: locals, a deep stack, a sort
local a = [5, 4, 3, 2, 1], n = 0
for (local i = 0; i < 500; i++) {
    try { a.sort(@(x, y) x == 3 ? x.nope : x <=> y) } catch (e) { n++ }
    try { foreach (v in i) {} } catch (e) { n++ }
    try { resume dead } catch (e) { n++ }
}
a.sort()
p(n + " " + a.len() + " " + a[0] + " " + a[4])
function deep(k) { return k == 0 ? Loud().tostring() : deep(k - 1) }
try { deep(40) } catch (e) { p("deep: " + e) }
p(typeof Loud())
