-- Method calls on class instances: fields read and written through methods.
local Counter = {}
Counter.__index = Counter
function Counter.new(s) return setmetatable({n = 0, step = s}, Counter) end
function Counter:bump() self.n = self.n + self.step; return self end
function Counter:get() return self.n end
local Twice = setmetatable({}, {__index = Counter})
Twice.__index = Twice
function Twice.new(s) return setmetatable({n = 0, step = s}, Twice) end
function Twice:bump() Counter.bump(self); self.n = self.n + self.step; return self end
local a, b = Counter.new(1), Twice.new(2)
local sum = 0
for i = 0, 999999 do
  a:bump()
  b:bump()
  sum = sum + a:get() - b:get()
end
print(sum)
