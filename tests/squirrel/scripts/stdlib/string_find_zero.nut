// string.find on texts holding zero bytes: the search runs from the start
// offset to the next zero byte, so an offset past a zero byte reaches the rest.
function p(x) { print((x == null ? "null" : x) + "\n") }
local s = "ab\x00cdab\x00cd"      // a b 0 c d a b 0 c d
foreach (c in [["ab", 0], ["ab", 1], ["ab", 2], ["ab", 3], ["cd", 0], ["cd", 3],
               ["cd", 5], ["cd", 7], ["d", 9], ["ab", 9], ["", 2], ["", 3],
               ["ab", 10], ["ab", -1], ["b\x00c", 0], ["b\x00x", 5]])
{
    local at = s.find(c[0], c[1])
    p(c[0].len() + "@" + c[1] + " -> " + (at == null ? "null" : at))
}
p("\x00abc".find("abc"))
p("\x00abc".find("abc", 1))
p("".find("", 0))
