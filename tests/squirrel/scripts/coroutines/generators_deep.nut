// Generators iterating generators through foreach, thousands deep, and the
// order of values and ends at every level.
function p(x) { print((x == null ? "null" : x) + "\n") }

function chain(n) {
    if (n == 0) { yield 1; yield 2; return; }
    foreach (v in chain(n - 1)) yield v + 1;
}
foreach (depth in [1, 10, 3000]) {
    local s = "";
    foreach (i, v in chain(depth)) s += i + ":" + v + " ";
    p(depth + " -> " + s);
}

// a generator that ends while an outer loop still runs, and break out of a nested one
function count(n) { for (local i = 0; i < n; i++) yield i; }
local out = "";
foreach (x in count(3)) {
    foreach (y in count(x)) out += x + "" + y + " ";
    out += "| ";
}
p(out);
local g = count(10);
foreach (x in g) if (x == 2) break;
p(resume g);

// an error deep inside propagates to the loop that asked
function failing(n) { if (n == 0) { yield 0; throw "bottom"; } foreach (v in failing(n - 1)) yield v; }
try { foreach (v in failing(500)) p("got " + v); } catch (e) { p("caught " + e); }
