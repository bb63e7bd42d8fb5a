// Source files with a UTF-16 byte-order mark are read as 16-bit units.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function write_utf16(path, text, little, extra_unit) {
  local o = file(path, "wb")
  if (little) { o.writen(0xFF, 'b'); o.writen(0xFE, 'b') } else { o.writen(0xFE, 'b'); o.writen(0xFF, 'b') }
  foreach (c in text) {
    if (little) { o.writen(c, 'b'); o.writen(0, 'b') } else { o.writen(0, 'b'); o.writen(c, 'b') }
  }
  if (extra_unit != null) o.writen(extra_unit, little ? 'w' : 's')
  o.close()
}
write_utf16("le.nut", "return \"le\" + 5", true, null)
write_utf16("be.nut", "return \"be\" + 6", false, null)
p(dofile("le.nut")); p(dofile("be.nut"))
write_utf16("wide.nut", "return 1 ", true, 0x263A)
p(err(@() loadfile("wide.nut")))
