// Errors raised by each kind of operation and caught by the script: at the
// frame that failed, some frames up, and across natives and metamethods.
function p(x) { print((x == null ? "null" : x) + "\n") }

function deep(n, f) { return n == 0 ? f() : deep(n - 1, f) + 1 }
function tail(n, f) { if (n == 0) return f(); return tail(n - 1, f) }
function two(a, b) { return a + b }
class Point { x = 0; constructor(a) { x = a } }
class Lazy {
    n = 1
    function _get(k) { if (k == "bad") throw "refused " + k; throw null }
    function _set(k, v) { throw null }
    function twice() { return double(n) }      // `double` is found in the root table
}
function double(v) { return v * 2 }
class Adder { function _add(o) { throw "no adding" } function _cmp(o) { return "x" } }
class Picky {
    function _cmp(o) { throw "no comparing" }
    function _unm() { throw "no negating" }
    function _set(k, v) { throw "no setting " + k }
    function _newslot(k, v) { throw "no new slot " + k }
    function _delslot(k) { throw "no deleting " + k }
    function _cloned(o) { throw "no cloning" }
}
class Proud { function _inherited(a) { throw "no heirs" } }
class Strict { function _newmember(k, v, a, s) { throw "no member " + k } }
local guarded = {}.setdelegate({ _get = function(k) { throw "no " + k } })

local cases = [
    ["throw", @() (function() { throw "up" })()],
    ["missing slot", @() {a = 1}.b],
    ["missing key", @() {a = 1}["b" + 1]],
    ["missing method", @() {a = 1}.b(1)],
    ["array index", @() [1, 2][5]],
    ["string index", @() "ab"[7]],
    ["set missing", function() { local t = {}; t.q = 1 }],
    ["set array", function() { local a = [1]; a[3] = 1 }],
    ["set array key", function() { local a = [1]; a["k"] = 1 }],
    ["set on number", function() { local n = 1; n.k <- 1 }],
    ["newslot null key", function() { local t = {}; t[null] <- 1 }],
    ["delete missing", function() { local t = {}; delete t.z }],
    ["delete from array", function() { local a = []; delete a[0] }],
    ["arith", @() null + 1],
    ["arith k", function() { local x = null; return x * 3 }],
    ["division", function() { local x = 0; return 5 / x }],
    ["modulo", function() { local x = 0; return 5 % x }],
    ["bitwise", @() 1.5 | 1],
    ["bitwise not", function() { local f = 1.5; return ~f }],
    ["negate", function() { local s = "s"; return -s }],
    ["compare", function() { local a = 1, b = "b"; return a < b }],
    ["compare in if", function() { local a = [], b = 2; if (a > b) return 1; return 0 }],
    ["three-way", function() { local a = {}, b = 2; return a <=> b }],
    ["cmp result", function() { return Adder() < Adder() }],
    ["clone", function() { local n = 3; return clone n }],
    ["instanceof", function() { local n = 3; return n instanceof n }],
    ["inherit", function() { local n = 3; return class extends n {} }],
    ["call null", function() { local f = null; return f() }],
    ["call count", @() two(1)],
    ["tail call count", function() { return two(1, 2, 3) }],
    ["constructor count", @() Point(1, 2)],
    ["native count", @() "abc".slice()],
    ["native type", @() "abc".slice("x")],
    ["native error", @() [].top()],
    ["resume non-generator", function() { local n = 1; return resume n }],
    ["through frames", @() deep(3, @() {}.nope)],
    ["through tail calls", @() tail(3, function() { throw "tail" })],
    ["in a callback", @() [1, 2].map(@(v) v.nope)],
    ["in a comparator", @() [3, 1, 2].sort(@(a, b) a.nope)],
    ["in _add", @() Adder() + 1],
    ["_get refuses", @() Lazy().bad],
    ["_get throws null", @() Lazy().other],
    ["_set throws null", function() { local o = Lazy(); o.other = 1 }],
    ["in _cmp", @() Picky() < Picky()],
    ["in _unm", @() -Picky()],
    ["in _set", function() { local o = Picky(); o.q = 1 }],
    ["in _newslot", function() { local o = Picky(); o.q <- 1 }],
    ["in _delslot", function() { local o = Picky(); delete o.q }],
    ["in _cloned", @() clone Picky()],
    ["in _inherited", @() class extends Proud {}],
    ["in _newmember", @() class extends Strict { m = 1 }],
    ["in a delegate's _get", @() guarded.x],
    ["wakeup of idle thread", @() newthread(@() 1).wakeup()],
]
foreach (c in cases) {
    try { c[1](); p(c[0] + ": no error") } catch (e) { p(c[0] + ": " + e) }
}

// `_get` that throws null lets global names through, many times over
local o = Lazy(), sum = 0
for (local i = 0; i < 1000; i++) sum += o.twice()
p("lazy " + sum)

// a trap inside a loop of errors: locals, outers and the stack stay whole
local fns = [], caught = 0
for (local i = 0; i < 2000; i++) {
    local k = i
    try {
        fns.append(@() k)
        if (i % 2) throw i
        local x = {}.missing
    } catch (e) {
        caught++
    }
}
p("caught " + caught + " " + fns[0]() + " " + fns[1999]() + " " + fns.len())

// nested traps: the inner catch rethrows, the outer one gets it; an error in
// a catch block goes to the next trap out
try {
    try { throw "inner" } catch (e) { throw e + " again" }
} catch (e) { p(e) }
try {
    try { local q = {}.a } catch (e) { local z = null; z.b }
} catch (e) { p(e) }

// an uncaught error inside a function called from a try, deep in the stack,
// then the same function works again
function maybe(x) { if (x) throw "bad " + x; return "good" }
try { deep(50, @() maybe(1)) } catch (e) { p(e) }
p(deep(5, @() maybe(0)))
