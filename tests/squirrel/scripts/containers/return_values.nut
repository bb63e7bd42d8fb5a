// What the mutating methods and base functions return.
local a = [3, 1, 2]
local t = {}
class C { f = 1 }
local i = C()
local r = [
  typeof a.append(4), typeof a.push(5), typeof a.extend([6]), typeof a.insert(0, 0), typeof a.reverse(),
  typeof a.resize(3), typeof a.sort(), typeof a.clear(), typeof a.apply(@(v) v),
  typeof t.rawset("k", 1), typeof t.clear(), typeof t.setdelegate(null), typeof C.rawset("g", 1), typeof i.rawset("f", 2),
  typeof C.newmember("h", function() {}), typeof print(""), typeof dummy(), typeof seterrorhandler(null), typeof assert(1),
  typeof "abc".slice(1, 1), typeof [1,2].slice(1, 1)
]
foreach (v in r) print(v + " ")
print("\n")
