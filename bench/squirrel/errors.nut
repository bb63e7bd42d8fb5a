// Errors raised and caught: a throw caught in the same function and one
// caught three frames up, a missing slot caught, and a class whose `_get`
// throws null for names it lacks, so every global its methods use is first
// refused by `_get` and then found in the root table.
function inner(x) { if (x >= 0) throw x; return x; }
function middle(x) { return inner(x) + 1; }
function outer(x) { return middle(x) + 1; }
function twice(x) { return x * 2; }
class Lazy {
    n = 0;
    function _get(k) { throw null; }
    function step(i) { n += twice(i & 7); return n; }
}
local t = {a = 1}, obj = Lazy(), sum = 0;
for (local i = 0; i < 200000; i++) {
    try { throw i; } catch (e) { sum += e & 3; }
    try { outer(i); } catch (e) { sum += 1; }
    try { sum += t.missing; } catch (e) { sum += 2; }
    obj.step(i);
}
print((sum + obj.n) + "\n");
