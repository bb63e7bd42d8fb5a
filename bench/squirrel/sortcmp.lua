-- Array sort with a script comparator (descending by a field).
local seed = 777
local total = 0
for r = 0, 7 do
  local a = {}
  for i = 1, 20000 do seed = (seed * 1103515245 + 12345) & 0x7fffffff; a[i] = seed % 100000 end
  table.sort(a, function(x, y) return x > y end)
  total = total + a[1] - a[20000]
end
print(total)
