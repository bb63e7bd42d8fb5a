local ns = {}
function ns::f() {}
class ns.C {}
::g <- 1