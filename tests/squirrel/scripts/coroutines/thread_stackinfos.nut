function p(x) { print((x == null ? "null" : x) + "\n") }
p(newthread(function() {}).getstackinfos(0))
local th
th = newthread(function(arg) {
  local here = arg * 2
  local native = th.getstackinfos(0), mine = th.getstackinfos(1)
  return native.func + " " + native.src + " " + native.line + " / "
       + mine.func + " " + mine.src + " " + mine.line + " " + mine.locals.here + " " + mine.locals.arg
})
p(th.call(21))
p(th.getstackinfos(0))
