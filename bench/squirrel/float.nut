// Float arithmetic: a small n-body style integration step.
local x = 0.5, y = 0.25, vx = 0.0, vy = 0.1, sum = 0.0;
for (local i = 0; i < 3000000; i++) {
    local d2 = x * x + y * y + 0.01;
    local inv = 1.0 / (d2 * d2);
    vx = vx - x * inv * 0.0001;
    vy = vy - y * inv * 0.0001;
    x = x + vx * 0.001;
    y = y + vy * 0.001;
    sum = sum + d2 * 0.5 - inv * 0.25;
}
print((sum > 0 ? "pos" : "neg") + "\n");
