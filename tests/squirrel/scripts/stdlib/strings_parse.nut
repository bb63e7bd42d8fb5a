// String to number conversions, slices and case changes with their errors.
function p(x) { print((x == null ? "null" : x) + "\n") }
function val(f) { try { return f() } catch (e) { return e } }
foreach (s in ["12abc", "0x1F", " 42", "-7", "+3", "1.9", "-1.9", "1e3", "2E2",
               "9223372036854775808", "-9223372036854775809", "abc", "", ".5",
               "1e30", "-1e30", "nan.0"])
    p("[" + s + "] " + val(@() s.tointeger()) + " " + val(@() s.tofloat()))
p("1F".tointeger(16) + " " + "0x1F".tointeger(16) + " " + "1e3".tointeger(16) + " " + "777".tointeger(8))
p(val(@() "zz".tointeger(16)))
p(val(@() "1".tointeger(99)))
p("inf".tointeger.call("12"))
foreach (r in [[1], [-3], [1, 3], [-4, -1], [0, 0], [4, 5], [3, 2], [-9], [0, 9]])
    p(r.len() + ":" + val(@() r.len() == 1 ? "hello".slice(r[0]) : "hello".slice(r[0], r[1])))
p("Hello World".toupper() + " " + "Hello World".tolower(6) + " " + "hello".toupper(1, 3))
p(val(@() "abc".toupper(2, 1)))
foreach (c in [["hello", "l"], ["hello", "l", 3], ["hello", "z"], ["hello", "h", 5], ["hello", "h", -1], ["", ""]])
    p(c.len() == 2 ? c[0].find(c[1]) : c[0].find(c[1], c[2]))
p((65).tochar() + (321).tochar() + (66.7).tochar() + (true).tointeger() + (false).tofloat())
p((3.99).tointeger() + " " + (-3.99).tointeger() + " " + (7).tofloat() + " " + (true).tofloat())
p(val(@() "12".tointeger(1)) + " " + "0x10".tointeger(0) + " " + "010".tointeger(0))
