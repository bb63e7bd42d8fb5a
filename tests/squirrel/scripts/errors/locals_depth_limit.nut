function rec(n) {
    if (n == 0) throw "deep"
    rec(n - 1)
}
rec(11)
