// The short instruction forms (operations with a literal operand, fused
// compare-and-jump, `i++` on a local) behave as the general ones do, for
// every kind of operand and in their errors.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { return f() } catch (e) { return "error: " + e } }

local vals = [1, -2, 2.5, "s", null, true, 9223372036854775807];
foreach (v in vals) {
    local x = v;
    p(err(function() { return x + 1 }) + " | " + err(function() { return x - 1.5 }) + " | " + err(function() { return x * 2 }));
}
foreach (v in vals) {
    p(err(function() {
        local r = "";
        if (v == 1) r += "eq "; else r += "!eq ";
        if (v != 1.0) r += "ne "; else r += "!ne ";
        if (v < 2) r += "lt "; else r += "!lt ";
        if (v >= 2.5) r += "ge "; else r += "!ge ";
        return r;
    }));
}
foreach (v in [1, "a", [], null]) p(err(function() { local r = 0; if (v > 3) r = 1; return r }));
local nan = 0.0 / 0.0, neg0 = -0.0;
local r = "";
if (nan < 1.0) r += "a"; if (nan >= 1.0) r += "b"; if (1.0 > nan) r += "c"; if (nan == nan) r += "d"; if (nan != nan) r += "e";
if (neg0 < 0.0) r += "f"; if (0.0 > neg0) r += "g"; if (neg0 == 0.0) r += "h";
p(r);
local i = 0, f = 0.5, s = "x";
i++; ++i; i += 3; i -= 1; i *= 2; f++; f += 2; s += 1;
p(i + " " + f + " " + s);
p(err(function() { local t = {}; t++; return t }));
local n = 0;
for (local k = 10; k > 0; k -= 3) n++;
while (n < 100) n = n * 2 + 1;
p(n);
local a = 2, b = 3;
a = a * b + a - b;
b = b + a + b * 2;
p(a + " " + b);
local big = 9223372036854775807;
big++;
p(big);
// division and remainder by a literal, and their errors
foreach (v in [7, -7, 7.5, "s", -9223372036854775807 - 1]) {
    local x = v;
    p(err(@() x / 2) + " | " + err(@() x % 3) + " | " + err(@() x / -1) + " | " + err(@() x % -1) + " | " + err(@() x / 0) + " | " + err(@() x % 0));
}
local m = 17;
m %= 5; p(m);
m /= 2; p(m);
// bitwise operations with a literal operand
foreach (v in [0x1234, -5, 2.5, "s", null]) {
    local x = v;
    p(err(@() x & 0xff) + " | " + err(@() x | 1) + " | " + err(@() x ^ -1) + " | " + err(@() x << 4) + " | " + err(@() x >> 64) + " | " + err(@() x >>> 1) + " | " + err(@() x & 1.0));
}
local w = 0xf0;
w = w & 0x3c | 1;
w = w << 2 ^ 3;
p(w);
// compound assignment to slots, members and captured variables
local t = { x = 1, s = "a" };
t.x += 2; t.x -= 0.5; t.x *= 4; t.s += 1; t.s += "b";
p(t.x + " " + t.s);
class K { n = 2; static st = 1; function f() { n *= 3; n %= 4; n /= 2; return n } }
local kk = K();
p(kk.f() + " " + K.st);
p(err(function() { t.s -= 1; return t.s }));
local cap = 10;
local inc = function() { cap += 5; cap -= 1; cap *= 2; return cap };
p(inc() + " " + cap);
local arr2 = [1, 2];
arr2[0] += 10; arr2[1] *= 3;
p(arr2[0] + " " + arr2[1]);
