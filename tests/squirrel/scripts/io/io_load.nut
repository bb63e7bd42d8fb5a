// loadfile/dofile: byte-order mark, CRLF line ends, encodings and errors.
function p(x) { print((x == null ? "null" : x) + "\n") }
function err(f) { try { f(); return "no error" } catch (e) { return e } }
function write(name, text) {
    local f = file(name, "wb")
    foreach (c in text) f.writen(c, 'b')
    f.close()
}
write("bom.nut", "\xEF\xBB\xBFlocal a = 40\r\nreturn a + 2\r\n")
p(dofile("bom.nut"))
local g = loadfile("bom.nut")
p(typeof g + " " + g())
write("this.nut", "return this.marker")
marker <- "root"
p(dofile("this.nut"))
local obj = { marker = "obj", run = function() { return dofile("this.nut") } }
p(obj.run())
write("bad_bom.nut", "\xEF\xBB\x00return 1")
p(err(@() loadfile("bad_bom.nut")))
write("short_bom.nut", "\xEF\xBB")
p(err(@() loadfile("short_bom.nut")))
write("syntax.nut", "local x = = 1")
p(err(@() loadfile("syntax.nut")))
p(err(@() dofile("syntax.nut")))
p(err(@() loadfile("missing.nut")))
p(err(@() dofile("missing.nut")))
write("empty.nut", "")
p(dofile("empty.nut"))
write("nul.nut", "return 5\x00garbage that is never read")
p(dofile("nul.nut"))
write("throws.nut", "throw \"inside\"")
p(err(@() loadfile("throws.nut", 1)))
// Carriage returns separate tokens but stay part of a multi-line string.
write("crlf_string.nut", "return @\"a\r\nb\"\r\n")
local crlf = dofile("crlf_string.nut")
p(crlf.len() + " " + crlf[1] + " " + crlf[2])
// A path that opens but cannot be read (a directory) is an error, not an empty script.
p(err(@() loadfile(".")))
p(err(@() dofile(".")))
