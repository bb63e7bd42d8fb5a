// Writes a few compiled closures for the bytecode reader's seed corpus
// (run by run.sh in the seed directory).
writeclosuretofile("args_defaults.cnut", function(a, b = 5) { local t = { x = 1.5, y = "s" }; return a + b + t.x })
writeclosuretofile("class.cnut", compilestring("class C { function f() { return [1, 2, null, true] } } return C().f()"))
writeclosuretofile("generator.cnut", function(...) { foreach (v in vargv) yield v })
writeclosuretofile("try_catch.cnut", compilestring("local f = function(x) { try { throw x } catch (e) { return e } } return f(3)"))
// Nested functions, read back recursively, and a parenthesised method call.
writeclosuretofile("nested.cnut", compilestring("return @() @() @() @() @() @() @() @() (function() { return this })()"))
