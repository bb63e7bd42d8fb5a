// Lookups through long delegate chains: raw slots of every level first, the
// table default delegate, then `_get` from the deepest level up.
function p(x) { print((x == null ? "null" : x) + "\n") }

local top = {}, cur = top;
for (local i = 0; i < 500; i++) { local d = {level = i}; cur.setdelegate(d); cur = d; }
cur.deep <- "found at the bottom";
p(top.deep);
p(top.level);
p(top.len());
try { p(top.nope); } catch (e) { p(e); }

// `_get` at two levels: the deeper one answers first
local order = "";
local lower = { _get = function(k) { order += "lower "; throw null } };
local upper = { _get = function(k) { order += "upper "; return "upper:" + k } };
local mid = {}; mid.setdelegate(lower);
upper.setdelegate(mid);
local obj = {}; obj.setdelegate(upper);
p(obj.zz + " / " + order);

// setting through the chain finds the existing slot at any depth
top.deep = "changed";
p(cur.deep);
