// A closure made by a function expression remembers the VM's root table of
// that moment, whatever root the function that made it was created under.
function p(x) { print((x == null ? "null" : x) + "\n") }
::marker <- "old"
local oldroot = getroottable()
local newroot = { marker = "new" }
local before = function() { return ::marker }
setroottable(newroot)
local after = function() { return ::marker }
local after_plain = function() { return marker }
local lambda = @() ::marker
local maker = function() { return @() ::marker }
setroottable(oldroot)
local made_later = maker()
p(before() + " " + after() + " " + after_plain.call({}) + " " + lambda())
p(after.getroot() == newroot)
p(before.getroot() == oldroot)
// `maker` itself was made under the new root, but what it makes now gets the current one
p(made_later() + " " + (made_later.getroot() == oldroot))
