seterrorhandler(function(e) { print("handler: " + e + " " + (this == getroottable()) + "\n") })
function boom() { throw "bang" }
try { boom.call(this) } catch (e) { print("caught " + e + "\n") }
try { boom.pcall(this) } catch (e) { print("caught quietly " + e + "\n") }
try { boom() } catch (e) { print("caught plainly " + e + "\n") }
boom()
