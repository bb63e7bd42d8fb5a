// Calls by name and through a local (`f(x)`, `o.m(x)`) find the callee and
// pass `this` as the general lookup does, for every kind of object.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { return f() } catch (e) { return "error: " + e } }
function twice(x) { return x * 2 }
p(twice(21));
p(err(function() { return nosuch(1) }));
local arr = [3, 1, 2], str = "abc", num = 7, nul = null, tab = { k = 1, f = function() { return this.k } };
p(arr.len() + " " + str.len() + " " + num.tofloat() + " " + tab.f() + " " + tab.len());
p(err(@() nul.foo()));
p(err(@() num.nosuch()));
p(err(@() tab.nosuch()));
local d = {}.setdelegate({ hello = function() { return "hi from " + typeof this } });
p(d.hello());
local g = {}.setdelegate({ _get = function(k) { return @() "got " + k } });
p(g.anything());
class C {
    v = 5;
    constructor() { }
    function get() { return v }
    function _get(k) { return @() "C._get " + k }
}
local c = C();
p(c.get() + " " + c.missing());
local w = { target = null };
local holder = { fn = function() { return "through weakref" } };
w.target = holder.weakref();
p(err(@() w.target.fn()));
local fns = { call = @(a, b) a + b };
p(fns.call(2, 3));
function outer() { local self = this; return self.twice(4) }
p(outer());
local env = { twice = @(x) "env " + x };
p(outer.call(env));
