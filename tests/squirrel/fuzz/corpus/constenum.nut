const C = 5
const S = "s"
enum E { A, B = 10, C }
local x = E.B + C