// Array sort with a script comparator (descending by a field).
local seed = 777;
local total = 0;
for (local r = 0; r < 8; r++) {
    local a = array(20000, 0);
    for (local i = 0; i < 20000; i++) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; a[i] = seed % 100000; }
    a.sort(function(x, y) { return y <=> x; });
    total += a[0] - a[19999];
}
print(total + "\n");
