// Script recursion is limited by memory, not by a count of frames: a quarter
// of a million frames run; runaway recursion ends in "stack overflow", which
// the error handler still gets to report at that depth.
function p(x) { print((x == null ? "null" : x) + "\n") }
function r(n) { return n == 0 ? 0 : 1 + r(n - 1) }
p(r(250000))
function runaway(n) { return runaway(n + 1) + 1 }
try { runaway(0) } catch (e) { p(e) }
p(r(1000))

// frames holding more values: the value stack runs out before the frames
function runaway_wide(n) { local a = n, b = [a], c = b, d = c, e = d, f = e; return runaway_wide(n + 1) + f[0] }
seterrorhandler(function(e) { p("handler: " + e + " in " + getstackinfos(2).func) })
runaway_wide(0)
