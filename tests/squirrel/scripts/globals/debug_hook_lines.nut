// Lines the debug hook sees in code compiled with debug info: a call starts
// at the line of the function's opening brace (which also announces itself),
// a statement announces its line only when the statement before it in the
// code had another one (so a `for` header, or several statements on one line,
// give one event), a function that ends without `return` announces the line
// of its closing brace (the main chunk the line after its last newline), and
// making a generator is a call that returns at once.
function p(x) { print((x == null ? "null" : x) + "\n") }
enabledebuginfo(true)
local code = compilestring(@"function brace_below(a)
{
  local x = a
  return x
}
function brace_on_header(a) {

  return a
}
function gen() {
  yield 1
}
for (local i = 0; i < 2; i++)
  brace_below(i)
for (local i = 0; i < 2; i++) brace_on_header(i)
brace_on_header(1); brace_on_header(2)
if (true)
{
  local it = gen()
}
function no_return() {
  local y = 1

}
no_return()
", "hooked")
enabledebuginfo(false)
local events = []
setdebughook(function(kind, src, line, fn) {
  if (src == "hooked") events.append(kind.tochar() + line + " " + fn)
})
code()
setdebughook(null)
foreach (e in events) p(e)
