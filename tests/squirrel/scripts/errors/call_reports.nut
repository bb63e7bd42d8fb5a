// exit: success
function p(x) { print((x == null ? "null" : x) + "\n") }
function boom(code) { throw code }
try { boom.call(this, "first") } catch (e) { p("caught " + e) }
try { boom.pcall(this, "quiet") } catch (e) { p("caught " + e) }
try { boom.acall([this, 7]) } catch (e) { p("caught " + e) }
try { boom.pacall([this, 8]) } catch (e) { p("caught " + e) }
