class Part {
    size = 0
    constructor(s) {
        size = s
        check()
    }
    function check() {
        if (size < 0) throw "negative part"
    }
}
local ok = Part(1)
local bad = Part(-2.5)
