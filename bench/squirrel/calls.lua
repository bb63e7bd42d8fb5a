-- Recursive calls: naive Fibonacci.
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local s = 0
for i = 0, 3 do s = s + fib(29) end
print(s)
