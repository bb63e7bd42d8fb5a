// Values a finished call leaves in its caller's spare registers (a native's
// pushes, a script frame's locals) do not keep a cycle alive past
// collectgarbage().
function p(x) { print((x == null ? "null" : x) + "\n") }
local build = newthread(function(linked) {
    local a = { id = 1 }, b = { id = 2 }
    if (linked) { a.peer <- b; b.peer <- a }
    return a.weakref()
})
function make(linked) {
    local a = { id = 1 }, b = { id = 2 }
    if (linked) { a.peer <- b; b.peer <- a }
    return a.weakref()
}
// Each case runs in a function whose last line needs many registers, so its
// spare registers reach above every call made before collectgarbage(); the
// lines before it print through the native print, which writes none of them.
function in_thread() {
    local ring = build.call(true), lone = build.call(false)
    print("thread: lone " + (lone.ref() != null) + ", ring " + (ring.ref() != null) + "\n")
    collectgarbage()
    p("thread, after collectgarbage: ring " + (ring.ref() != null))
    return [[[[[[[[[[0]]]]]]]]]].len()
}
function in_frame() {
    local ring = make(true)
    collectgarbage()
    p("script frame, after collectgarbage: ring " + (ring.ref() != null))
    return [[[[[[[[[[0]]]]]]]]]].len()
}
function in_native() {
    local t = { id = 3 }
    t.self <- t
    local w = t.weakref()
    print("native: " + (w.ref() != null) + "\n")
    t = null
    collectgarbage()
    p("native, after collectgarbage: " + (w.ref() != null))
    return [[[[[[[[[[0]]]]]]]]]].len()
}
in_thread()
in_frame()
in_native()
