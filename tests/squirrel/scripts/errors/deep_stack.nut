// A deep stack: every frame is listed, locals only for the nine innermost.
function down(n) {
    if (n == 0) throw "bottom"
    local r = down(n - 1)
    return r
}
down(11)
