// Closures with map/filter/reduce over arrays.
local data = array(1000, 0);
for (local i = 0; i < 1000; i++) data[i] = i;
local total = 0;
for (local r = 0; r < 1500; r++) {
    local k = r & 7;
    local m = data.map(function(x) { return x * 2 + k; });
    local f = m.filter(function(i, x) { return x % 3 == 0; });
    total += f.reduce(function(acc, x) { return acc + x; });
    data.apply(function(x) { return x + 1; });
}
print(total + "\n");
