// Nested integer loops with bit operations and array indexing (a checksum over a table).
local n = 256;
local tab = array(n, 0);
for (local i = 0; i < n; i++) {
    local c = i;
    for (local k = 0; k < 8; k++) c = (c & 1) ? (0xEDB88320 ^ (c >> 1)) : (c >> 1);
    tab[i] = c;
}
local data = array(4096, 0);
for (local i = 0; i < 4096; i++) data[i] = (i * 7 + 3) & 0xff;
local crc = 0;
for (local r = 0; r < 1500; r++) {
    for (local i = 0; i < 4096; i++) {
        crc = tab[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    }
    crc = crc & 0xffffffff;
}
print(crc + "\n");
