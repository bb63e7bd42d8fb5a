-- Tables: insert, look up and delete integer and string keys.
local hits = 0
for r = 0, 19 do
  local t = {}
  local n = 0
  for i = 0, 19999 do t[i] = i; n = n + 1 end
  for i = 0, 19999 do local k = "s" .. (i & 1023); if t[k] == nil then n = n + 1 end; t[k] = i end
  for i = 0, 39999 do local v = t[i]; if v ~= nil then hits = hits + v end end
  for i = 0, 19999 do hits = hits + t["s" .. (i & 1023)] end
  for i = 0, 19999, 2 do t[i] = nil; n = n - 1 end
  hits = hits + n
end
print(hits)
