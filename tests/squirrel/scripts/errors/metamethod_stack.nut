// Script recursion that exhausts the value stack inside a metamethod reports
// the reference's text (with its two blanks); outside one, plain "stack overflow".
function p(x) { print((x == null ? "null" : x) + "\n") }
function deep(n) { return n == 0 ? 0 : 1 + ::deep(n - 1) }

local t = {}.setdelegate({ _get = function(k) { return ::deep(1 << 40) } });
try { t.x; } catch (e) { p(e); }
class C { function _add(o) { return ::deep(1 << 40) } }
try { C() + 1; } catch (e) { p(e); }
try { deep(1 << 40); } catch (e) { p(e); }
p(deep(1000));
