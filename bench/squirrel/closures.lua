-- Closures with map/filter/reduce over arrays.
local function map(a, f) local r = {} for i = 1, #a do r[i] = f(a[i]) end return r end
local function filter(a, f) local r = {} for i = 1, #a do if f(i - 1, a[i]) then r[#r + 1] = a[i] end end return r end
local function reduce(a, f) local acc = a[1] for i = 2, #a do acc = f(acc, a[i]) end return acc end
local function apply(a, f) for i = 1, #a do a[i] = f(a[i]) end end
local data = {}
for i = 1, 1000 do data[i] = i - 1 end
local total = 0
for r = 0, 1499 do
  local k = r & 7
  local m = map(data, function(x) return x * 2 + k end)
  local f = filter(m, function(i, x) return x % 3 == 0 end)
  total = total + reduce(f, function(acc, x) return acc + x end)
  apply(data, function(x) return x + 1 end)
end
print(total)
