function boom(a) {
    throw "bang"
}
local caught = null
try { boom.call(this, 1) } catch (e) { caught = e }
print("caught " + caught + "\n")
boom.call(this, 2)
