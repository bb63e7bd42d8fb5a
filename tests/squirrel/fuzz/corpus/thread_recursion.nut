// Threads that start threads recurse on one C stack: the native depth counts
// across all of them, so the script gets "Native stack overflow".
function p(x) { print((x == null ? "null" : x) + "\n") }
seterrorhandler(function(e) {});   // threads inherit it: no report per level

local depth = 0;
function f() { depth++; local t = ::newthread(f); return t.call() }
try { f(); } catch (e) { p(e); }
p(depth > 10 && depth <= 100);

// generators resumed from threads count too
function g() { local t = ::newthread(function() { foreach (v in (function() { yield ::g() })()) return v }); return t.call() }
try { g(); } catch (e) { p(e); }
