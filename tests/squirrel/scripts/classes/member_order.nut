// foreach over a class visits its members in the order of its member table;
// a derived class starts from a copy of its base's table.
function keys(c) { local s = ""; foreach (k, v in c) s += (s == "" ? "" : ",") + k; print(s + "\n") }
class A { x = 1; y = 2; function f() {} static s = 3; z = 4; w = 5; constructor() {} alpha = 6; beta = 7; function _add(o) {} }
class B extends A { extra = 1; more = 2; function f() {} }
keys(A)
keys(B)
