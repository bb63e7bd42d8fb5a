// foreach visits table slots in the order of the table's node array, which is
// fixed for string, integer and bool keys by the hashing and insertion rules.
function p(x) { print((x == null ? "null" : x) + "\n") }
function keys(t) { local s = ""; foreach (k, v in t) s += (s == "" ? "" : ",") + k; return s }
p(keys({ a = 1, b = 2, c = 3 }))
p(keys({ one = 1, two = 2, three = 3, four = 4, five = 5 }))
local greek = {}
foreach (k in ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]) greek[k] <- 1
p(keys(greek))
foreach (k in ["beta", "zeta", "iota", "alpha", "gamma", "delta"]) delete greek[k]
p(keys(greek))
local ints = {}
for (local i = 9; i >= 0; i--) ints[i] <- i
p(keys(ints))
local mix = {}
foreach (k in [100, 7, 33, 4, 12, 65, 1]) mix[k] <- k
p(keys(mix))
p(keys(clone greek))
