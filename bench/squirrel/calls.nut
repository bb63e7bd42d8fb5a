// Recursive calls: naive Fibonacci.
function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
local s = 0;
for (local i = 0; i < 4; i++) s += fib(29);
print(s + "\n");
