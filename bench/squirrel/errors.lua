-- Errors raised and caught: an error caught by pcall around it and one
-- caught three frames up, a failed index caught, and an object whose
-- __index refuses names it lacks with an error caught by its lookup, which
-- then finds them among the globals.
local function inner(x) if x >= 0 then error(x, 0) end return x end
local function middle(x) return inner(x) + 1 end
local function outer(x) return middle(x) + 1 end
function twice(x) return x * 2 end
local function refuse() error(nil) end
local Lazy = {}
local function lookup(o, k)
  local ok, v = pcall(refuse)
  if ok then return v end
  return _G[k]
end
Lazy.__index = function(o, k) return rawget(Lazy, k) end
function Lazy:step(i) self.n = self.n + lookup(self, "twice")(i & 7); return self.n end
local t = {a = 1}
local obj = setmetatable({n = 0}, Lazy)
local sum = 0
for i = 0, 199999 do
  local ok, e = pcall(error, i, 0)
  sum = sum + (e & 3)
  if not pcall(outer, i) then sum = sum + 1 end
  ok = pcall(function() sum = sum + t.missing.x end)
  if not ok then sum = sum + 2 end
  obj:step(i)
end
print(sum + obj.n)
