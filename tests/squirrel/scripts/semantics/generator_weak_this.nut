// A suspended generator holds its `this` weakly: when nothing else keeps it,
// the body sees null; once running it holds it strongly.
function p(x) { print((x == null ? "null" : x) + "\n") }
// Overwrites the stack slots a finished call leaves behind, so that nothing
// but real references keeps an object alive.
function scrub() { local a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0; return a }
local watch = null
function make_gen() {
  local owner = { name = "owner" }
  owner.g <- function() { yield this; yield this }
  watch = owner.weakref()
  return owner.g()
}
local gen = make_gen()
scrub()
p(watch.ref() == null)
p(resume gen == null)
local held = { name = "held" }
held.g <- function() { yield this.name }
local gen2 = held.g()
p(resume gen2)
