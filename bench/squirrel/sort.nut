// Array sort without a comparator (integers and strings).
local seed = 12345;
local total = 0;
for (local r = 0; r < 12; r++) {
    local a = array(30000, 0);
    for (local i = 0; i < 30000; i++) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; a[i] = seed % 100000; }
    a.sort();
    total += a[0] + a[29999];
    local s = array(5000, "");
    for (local i = 0; i < 5000; i++) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; s[i] = "x" + (seed % 10000); }
    s.sort();
    total += s[0].len();
}
print(total + "\n");
