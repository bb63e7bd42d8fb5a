function cb(x) {
    throw "in callback"
}
local data = [1]
local ok = data.map(@(v) v + 1).len()
data.map(cb)
