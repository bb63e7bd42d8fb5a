// Where metamethods are looked up, and what their results are used for.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
local quiet = {}.setdelegate({ _get = function(k) { throw null } })
quiet.own <- 1
p(quiet.len()); p(err(@() quiet.zz))
local grand = { _add = function(o) { return "grand add" } }
local parent = {}.setdelegate(grand)
local child = {}.setdelegate(parent)
p(err(@() child + 1)); p(parent + 1)
class Late { v = 1 }
local early = Late()
Late._add <- function(o) { return v + o }
Late.twice <- function() { return v * 2 }
p(early + 10); p(early.twice())
class Loud { function _tostring() { throw "cannot show" } }
p(err(@() print(Loud()))); p(err(@() "x" + Loud()))
class Odd { function _typeof() { return 42 } }
p(typeof Odd() + 1)
class Calls { function _call(self, a, b) { return a * b } }
p(Calls()(6, 7)); p(err(@() Calls()(1)))
local ord = {}.setdelegate({ _cmp = function(o) { return 1.5 } })
p(err(@() ord < ord.getdelegate()))
