// Method calls on class instances: fields read and written through methods.
class Counter {
    n = 0;
    step = 1;
    constructor(s) { step = s; }
    function bump() { n += step; return this; }
    function get() { return n; }
}
class Twice extends Counter {
    function bump() { base.bump(); n += step; return this; }
}
local a = Counter(1), b = Twice(2);
local sum = 0;
for (local i = 0; i < 1000000; i++) {
    a.bump();
    b.bump();
    sum += a.get() - b.get();
}
print(sum + "\n");
