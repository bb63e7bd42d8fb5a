// Stream edge cases: positions past the end, writes to read-only files,
// reads from write-only files, blobs without the blob library.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
local f = file("edge.bin", "wb+")
f.writen(0x01020304, 'i')
p(f.seek(100)); p(f.tell()); p(f.len()); p(f.eos()); p(err(@() f.readn('b')))
p(f.seek(-1, 'b') != 0)
p(f.seek(0)); p(f.readn('b')); p(f.readn('b')); p(f.readn('s'))
p(err(@() f.writeblob("not a blob"))); p(err(@() f.writeblob(f)))
local blob_result = "no error"
try { f.seek(0); f.readblob(2) } catch (e) { blob_result = typeof e }
p(blob_result)
f.close()
local ro = file("edge.bin", "rb")
p(ro.writen(7, 'b')); p(ro.len()); p(ro.readn('i'))
ro.close()
local wo = file("fresh.bin", "wb")
wo.writen(1, 'b')
p(err(@() wo.seek(0) + wo.readn('b')))
wo.close()
local ap = file("edge.bin", "ab")
ap.writen(9, 'b')
p(ap.len())
ap.close()
