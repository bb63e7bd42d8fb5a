-- Array sort without a comparator (integers and strings).
local seed = 12345
local total = 0
for r = 0, 11 do
  local a = {}
  for i = 1, 30000 do seed = (seed * 1103515245 + 12345) & 0x7fffffff; a[i] = seed % 100000 end
  table.sort(a)
  total = total + a[1] + a[30000]
  local s = {}
  for i = 1, 5000 do seed = (seed * 1103515245 + 12345) & 0x7fffffff; s[i] = "x" .. (seed % 10000) end
  table.sort(s)
  total = total + #s[1]
end
print(total)
