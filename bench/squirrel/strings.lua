-- String building: concatenation with numbers, slicing, lengths.
local total = 0
for r = 0, 199 do
  local s = ""
  for i = 0, 1999 do
    local part = "k" .. i .. ":" .. (i * 3) .. ";"
    total = total + #part
    if i % 100 == 0 then s = "" end
    s = s .. part
  end
  total = total + #s
end
print(total)
