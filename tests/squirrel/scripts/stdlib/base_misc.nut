// Global functions of the base library.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function join(a) { local s = ""; foreach (i, v in a) s += (i ? "," : "") + (v == null ? "null" : v); return s }
p(err(@() print()) + " / " + err(@() print(1, 2)))
p(join(array(3)) + " " + join(array(2, "x")) + " " + join(array(2.7, 0)) + " " + array(0).len())
p(err(@() array(-1)))
p(err(@() array("3")))
p(type(1) + " " + type(1.0) + " " + type("") + " " + type(null) + " " + type([]) + " " +
  type(print) + " " + type(p) + " " + type(true) + " " + type({}) + " " + type(class {}))
local c = class { function _typeof() { return "custom" } }
p(type(c()) + " " + typeof c())
p(_version_ + " " + _versionnumber_ + " " + _charsize_ + " " + _intsize_ + " " + _floatsize_)
p(err(@() assert(0)) + " " + err(@() assert(0.0)) + " " + err(@() assert(null)) + " " +
  err(@() assert(1)) + " " + err(@() assert("")))
local code = compilestring("return 6 * 7")
p(code())
p(err(@() compilestring("return = 1")))
p(compilestring("return getstackinfos(1).src", "chunk.nut")())
p(compilestring("return getstackinfos(1).src")())
function whoami() { return callee() }
p(whoami() == whoami)
p(dummy())
local root = getroottable()
local prev = setroottable({ marker = 1 })
local cur = getroottable()
setroottable(prev)
p((prev == root) + " " + ("marker" in cur) + " " + (getroottable() == root))
p(err(@() setroottable(1)))
p(err(@() setconsttable(null)))
const K = 5
p(getconsttable().K)
local got = []
seterrorhandler(function(e) { got.append(e) })
function boom() { throw "x" }
try { boom.call(this) } catch (e) { got.append("caught " + e) }
try { boom.pcall(this) } catch (e) { got.append("quiet " + e) }
seterrorhandler(null)
seterrorhandler(5)
p(join(got))
local events = []
setdebughook(function(kind, src, line, name) { if (name == "hooked") events.append(kind.tochar()) })
function hooked() { return 1 }
hooked()
setdebughook(null)
hooked()
p(join(events))
p(type(collectgarbage()))
local lost = resurrectunreachable()
p(lost == null || type(lost) == "array")
// compiled form: differs, code compiled at run time uses constants of the script
