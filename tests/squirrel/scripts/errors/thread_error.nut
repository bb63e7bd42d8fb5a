local t = newthread(function(x) {
    local y = x + 1
    throw "in thread"
})
t.call(1)
