// Deep recursion, runaway recursion, deep nesting and many locals fail cleanly.
function p(x) { print((x == null ? "null" : x) + "\n") }
function depth(n) { if (n == 0) return 0; return 1 + depth(n - 1) }
p(depth(100000))
function forever(n) { return 1 + forever(n + 1) }
local kind = "no error"
try { forever(0) } catch (e) { kind = typeof e }
p(kind)
p(depth(10))
local open = "(", close = ")"
while (open.len() < 1000000) { open += open; close += close }
local refused = false
try { compilestring("return " + open + "1" + close) } catch (e) { refused = true }
p(refused)
p(compilestring("return ((((((((((1))))))))))")())
local src = ""
for (local i = 0; i < 300; i++) src += "local v" + i + " = " + i + "\n"
try { compilestring(src); p("compiled") } catch (e) { p(e) }
src = ""
for (local i = 0; i < 100; i++) src += "local v" + i + " = " + i + "\n"
p(compilestring(src + "return v0 + v99")())
// runaway recursion through metamethods is an error too
class LoopGet { function _get(k) { return this[k] } }
class LoopStr { function _tostring() { return "" + this } }
foreach (f in [@() LoopGet().x, @() "" + LoopStr()]) {
  local what = "no error"
  try { f() } catch (e) { what = typeof e }
  p(what)
}
