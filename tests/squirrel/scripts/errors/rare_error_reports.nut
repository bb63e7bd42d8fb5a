// exit: success
// Errors raised by library natives, by _tostring, _typeof and _nexti and by
// iteration and generators, reported through a call made with `call` and
// then caught: the report shows the frame and line where each one arose.
function p(x) { print((x == null ? "null" : x) + "\n") }
class Loud { function _tostring() { throw "no text" } }
class Vague { function _typeof() { throw "no type" } }
class BrokenNext { function _nexti(i) { throw "no next" } }
function gen() { yield 1 }
local dead = gen(); resume dead; resume dead

function sorting(n) { local a = [3, 1, 2]; a.sort(@(x, y) "x"); return n }
function comparing(n) { local a = [3, 1, 2]; a.sort(@(x, y) x.nope); return n }
function texting(n) { local o = Loud(); return "a" + o }
function typing(n) { local o = Vague(); return typeof o }
function nexting(n) { foreach (k, v in BrokenNext()) p(k) }
function counting(n) { foreach (v in n) p(v) }
function resuming(n) { return resume dead }
foreach (f in [sorting, comparing, texting, typing, nexting, counting, resuming]) {
    try { f.call(this, 5) } catch (e) { p("caught " + e) }
}
