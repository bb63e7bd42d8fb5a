// String building: concatenation with numbers, slicing, lengths.
local total = 0;
for (local r = 0; r < 200; r++) {
    local s = "";
    for (local i = 0; i < 2000; i++) {
        local part = "k" + i + ":" + (i * 3) + ";";
        total += part.len();
        if (i % 100 == 0) s = "";
        s += part;
    }
    total += s.len();
}
print(total + "\n");
