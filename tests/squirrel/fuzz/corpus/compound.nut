local x = 1
x += 2; x -= 1; x *= 3; x /= 2; x %= 5; x++; --x