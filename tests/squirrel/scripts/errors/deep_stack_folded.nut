// A call stack of more than 300 frames is reported folded: the innermost and
// the outermost 100 frames in full, one line for those between. At 300 frames
// every frame is listed.
function bottom() { throw "bottom" }
function down(n) {
    local r = n == 0 ? bottom() : down(n - 1)
    return r
}
function outer() {
    local r = down(400)
    return r
}
// bottom, 297 frames of down, the native call and the main function: 300
try { down.call(this, 296) } catch (e) {}
// bottom, 401 frames of down, outer and the main function: 204 left out
outer()
