-- Float arithmetic: a small n-body style integration step.
local x, y, vx, vy, sum = 0.5, 0.25, 0.0, 0.1, 0.0
for i = 0, 3000000 - 1 do
  local d2 = x * x + y * y + 0.01
  local inv = 1.0 / (d2 * d2)
  vx = vx - x * inv * 0.0001
  vy = vy - y * inv * 0.0001
  x = x + vx * 0.001
  y = y + vy * 0.001
  sum = sum + d2 * 0.5 - inv * 0.25
end
print(sum > 0 and "pos" or "neg")
