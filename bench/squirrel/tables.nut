// Tables: insert, look up and delete integer and string keys.
local hits = 0;
for (local r = 0; r < 20; r++) {
    local t = {};
    for (local i = 0; i < 20000; i++) t[i] <- i;
    for (local i = 0; i < 20000; i++) t["s" + (i & 1023)] <- i;
    for (local i = 0; i < 40000; i++) if (i in t) hits += t[i];
    for (local i = 0; i < 20000; i++) hits += t["s" + (i & 1023)];
    for (local i = 0; i < 20000; i += 2) delete t[i];
    hits += t.len();
}
print(hits + "\n");
