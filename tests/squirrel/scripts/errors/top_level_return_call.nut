function f() {
    throw "x"
}
return f()
