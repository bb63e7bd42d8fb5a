// Classes: constructors, inheritance, base, statics, attributes, locking, hooks.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
::log <- []
class Shape </ kind = "abstract" /> {
  name = "shape"
  static count = 0
  </ unit = "px" /> width = 0
  constructor(n) { name = n; ::log.append("Shape ctor " + n) }
  function area() { return 0 }
  function describe() { return name + ":" + area() }
  function _tostring() { return "Shape " + name }
}
class Square extends Shape {
  side = 1
  constructor(s) { base.constructor("square"); side = s }
  function area() { return side * side }
  function base_area() { return base.area() }
}
local sq = Square(3)
p(join(log))
p(sq.describe()); p(sq); p(sq.base_area()); p(sq.name + " " + sq.side + " " + sq.width)
p(sq instanceof Square); p(sq instanceof Shape); p(Shape("x") instanceof Square); p(5 instanceof Shape)
p(sq.getclass() == Square); p(Square.getbase() == Shape); p(Shape.getbase())
p(typeof sq); p(typeof Square); p(type(sq))
p(Shape.count + " " + sq.count)
p("name" in sq); p("area" in Square); p("count" in Square); p("_tostring" in Shape); p("zz" in sq)
p(Square.rawin("side")); p(Square.rawget("side")); p(sq.rawget("side")); p(sq.rawin("area"))
sq.rawset("side", 4); p(sq.area())
local errors = [
  function() { sq.count = 1 }, function() { sq.newfield <- 1 }, function() { Shape.name = "y" },
  function() { Shape.extra <- 1 }, @() sq._tostring, function() { delete sq.side },
  @() Shape.getattributes("nope"), @() Shape.setattributes("nope", null), @() sq.rawget("nope"),
  function() { sq.rawset("nope", 1) }, @() sq instanceof {}, @() Shape.rawget("nope"),
  @() Shape(), @() Square(1, 2), function() { class Bad extends 5 {} }, @() sq.missing
]
foreach (f in errors) p(err(f))
// methods and statics may still be added after the first instance
Shape.helper <- function() { return "helper of " + name }
p(Shape("z").helper())
p("helper" in Square)
// attributes
p(Shape.getattributes(null).kind); p(Shape.getattributes("width").unit); p(Shape.getattributes("area"))
p(Square.getattributes(null)); p(Square.getattributes("width").unit)
p(Shape.setattributes("area", { pure = true })); p(Shape.getattributes("area").pure)
p(Shape.setattributes(null, { kind = "new" }).kind); p(Shape.getattributes(null).kind)
// instance() skips the constructor; clone copies fields without it
log.clear()
local bare = Square.instance()
p(bare.side + " " + bare.name + " " + log.len())
local c2 = clone sq
c2.side = 5
p(sq.side + " " + c2.side + " " + log.len())
// member defaults are shared, classes without constructor take any arguments
class Bag { items = []; static tag = "bag" }
local b1 = Bag(), b2 = Bag(1, 2, 3)
b1.items.append(1)
p(b2.items.len() + " " + b2.tag)
// a base method calling through this reaches the override
class A { function who() { return "A" } function call_who() { return who() } }
class B extends A { function who() { return "B" } }
p(B().call_who()); p(A().call_who())
// methods added after declaration to a derived class still see base
B.extra <- function() { return "extra " + base.who() }
p(B().extra())
// class expressions, class into a table slot, qualified function names
local Anon = class { v = 7 }
p(Anon().v)
::ns <- {}
class ns.Inner { function hi() { return "inner" } }
p(ns.Inner().hi())
function ns::util() { return "util" }
p(ns.util())
// iterating a class visits fields, methods and statics (not metamethods)
local names = []
foreach (k, v in Bag) names.append(k)
names.sort()
p(join(names))
// _inherited and _newmember
class Tracked {
  function _inherited(attrs) { ::log.append("inherited:" + (attrs == null ? "null" : attrs.tag)) }
}
log.clear()
class Child extends Tracked </ tag = "t1" /> { x = 1 }
class Child2 extends Tracked { }
p(join(log))
p(Child.getattributes(null).tag)
class Meta {
  function _newmember(key, value, attrs, isstatic) {
    ::log.append("new:" + key + (isstatic ? ":static" : ""))
    this.rawnewmember(key, value, attrs, isstatic)
  }
}
log.clear()
class M2 extends Meta { a = 1; static b = 2; function c() { return "c" } }
M2.newmember("z", 5)
M2.rawnewmember("w", 6)
p(join(log))
p(M2().a + " " + M2.b + " " + M2().c() + " " + M2().z + " " + M2().w)
// constructor as a member name and the constructor keyword inside methods
class K { constructor() { v = 1 } v = 0; function again() { return constructor == K.constructor } }
p(K().v); p(K().again())
