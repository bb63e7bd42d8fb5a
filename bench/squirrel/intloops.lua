-- Nested integer loops with bit operations and array indexing (a checksum over a table).
local n = 256
local tab = {}
for i = 0, n - 1 do
  local c = i
  for k = 0, 7 do if (c & 1) ~= 0 then c = 0xEDB88320 ~ (c >> 1) else c = c >> 1 end end
  tab[i + 1] = c
end
local data = {}
for i = 0, 4095 do data[i + 1] = (i * 7 + 3) & 0xff end
local crc = 0
for r = 0, 1499 do
  for i = 0, 4095 do
    crc = tab[((crc ~ data[i + 1]) & 0xff) + 1] ~ (crc >> 8)
  end
  crc = crc & 0xffffffff
end
print(crc)
