// Threads that call threads nest on one C stack: each thread counts only its
// own native calls, as 3.1 does, so thousands of threads can call each other;
// what stops runaway nesting is the room left on the C stack (see the core
// tests). Generators resumed from threads nest the same way.
function p(x) { print((x == null ? "null" : x) + "\n") }
seterrorhandler(function(e) {});   // threads inherit it: no report per level

function f(n) { return n == 0 ? 0 : 1 + ::newthread(f).call(n - 1) }
p(f(5000));

function g(n) {
    local t = ::newthread(function(n) { foreach (v in (function() { yield n == 0 ? 0 : 1 + ::g(n - 1) })()) return v });
    return t.call(n)
}
p(g(2000));

// one thread still stops at its own count of native calls
function h(n) { return [n].map(@(x) h(x + 1))[0] }
try { h(0); } catch (e) { p(e); }
