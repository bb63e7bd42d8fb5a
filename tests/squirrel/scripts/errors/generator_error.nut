function gen() {
    yield 1
    throw "gen fail"
}
local g = gen()
resume g
resume g
