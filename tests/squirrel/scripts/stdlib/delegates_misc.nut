// Array, table, function, class, instance and weakref methods.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
local a = [1, 2, 3]
p(a.map(@(x) x * 2).reduce(@(acc, x) acc + x) + " " + [7].reduce(@(x, y) x + y))
p([].reduce(@(x, y) x + y))
p(join(a.filter(@(i, x) i != 1)))
a.apply(@(x) x + this.len())
p(join(a))
p(a.find(5) + " " + a.find(5.0))
p(a.find("5"))
a.insert(0, "s"); a.insert(4, "e"); p(join(a))
p(err(@() a.insert(9, 1)) + " / " + err(@() a.insert(-1, 1)))
p(a.remove(0) + " " + err(@() a.remove(10)) + " / " + err(@() a.remove(-1)))
p(a.pop() + " " + a.top() + " " + a.len())
p(err(@() [].pop()) + " / " + err(@() [].top()))
a.resize(5, "f"); p(join(a))
a.resize(2); p(join(a))
p(err(@() a.resize(-1)))
a.extend([8, 9]); a.push(10); a.append(11); p(join(a))
a.reverse(); p(join(a.slice(1, -1)) + " " + join(a.slice(-2)))
p(err(@() a.slice(4, 2)) + " / " + err(@() a.slice(0, 7)))
p(err(@() [1].map(@(x) x.nope)))
p(err(@() a.extend(1)))
a.clear(); p(a.len())
local d1 = {}
local d2 = {}.setdelegate(d1)
p(err(@() d1.setdelegate(d2)) + " / " + err(@() d1.setdelegate(d1)))
p(d2.getdelegate() == d1)
p(d2.setdelegate(null).getdelegate())
local env = { v = "env" }
function getv() { return v }
local bound = getv.bindenv(env)
p(bound() + " " + bound.call({ v = "other" }) + " " + getv.call({ v = "other" }))
p(err(@() print.getroot()) + " / " + err(@() getv.bindenv(1)))
local newroot = { v = "root" }
p((getv.setroot(newroot) == getv) + " " + (getv.getroot() == newroot))
p(print.getinfos().native + " " + getv.getinfos().native + " " + getv.getinfos().name)
p(getv.acall([{ v = "acall" }]) + " " + getv.pacall([{ v = "pacall" }]))
class A { x = 1; function f() { return "f" } static s = 2 }
p(A.rawget("x") + " " + A.rawin("f") + " " + A.rawin("nope") + " " + err(@() A.rawget("nope")))
local at = { tag = "new" }
p(A.newmember("y", 5, at) == at)
p(A.getattributes("y").tag + " " + A.setattributes("y", null).tag)
p(A.getattributes("y"))
p(err(@() A.getattributes("nope")))
A.rawnewmember("z", 7)
p(A.z)
class B extends A {}
p(B.getbase() == A)
p(A.getbase())
local inst = A.instance()
p(inst.x + " " + (inst.getclass() == A))
p(err(@() A.newmember("w", 1)))
inst.rawset("x", 9)
p(inst.rawget("x") + " " + inst.rawin("x") + " " + inst.rawin("q"))
p(err(@() inst.rawset("q", 1)))
local w = inst.weakref()
p(typeof w + " " + (w.ref() == inst) + " " + typeof w.weakref())
p((5).weakref() + " " + typeof "s".weakref())
