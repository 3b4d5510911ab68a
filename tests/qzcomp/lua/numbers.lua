-- Integer and float arithmetic, comparisons across the two subtypes, the
-- limits, overflow wrap-around, and the math library.
local function show(...) print(...) end

print(string.format("%5.2f", 3.14159), math.floor(7.5))

show(1 + 2, 7 - 10, 6 * 7, 7 / 2, 2 ^ 10, 2 ^ 0.5, 10 // 3, 10 % 3)
show(math.maxinteger, math.mininteger, math.maxinteger + 1 == math.mininteger)
show(math.mininteger - 1 == math.maxinteger, math.maxinteger * 2, -math.mininteger)
show(1e308 * 10, -1e308 * 10, 1e308 * 10 - 1e308 * 10 ~= 1e308 * 10 - 1e308 * 10)
show(0.1 + 0.2, 0.1 + 0.2 == 0.3, 1 / 3, -1 / 3, 100 / 7)
show(3 == 3.0, 2 ^ 53 == 2 ^ 53 + 1, math.type(3), math.type(3.0), math.type("3"))
show(1 < 1.5, 2 > 1.5, math.maxinteger < math.huge, math.mininteger > -math.huge)
show(math.maxinteger + 0.0 == 2 ^ 63, math.maxinteger < 2 ^ 63, math.mininteger == -2 ^ 63)
show(5 // 0.0, -5 // 0.0, 0/0 ~= 0/0, 5 % math.huge, -5 % math.huge)
show(pcall(function() return 1 // 0 end))
show(pcall(function() return 1 % 0 end))

-- bitwise operators on 64-bit integers
show(0xff & 0x0f, 0xf0 | 0x0f, 0xff ~ 0x0f, ~0, 1 << 62, 1 << 63, 1 << 64, -1 >> 1)
show(0x7fffffffffffffff, 0xffffffffffffffff, 0x123456789abcdef0 >> 36, 3.0 | 0)
show(pcall(function() return 1.5 | 0 end))

-- the math library
show(math.floor(7.5), math.floor(-7.5), math.ceil(7.2), math.ceil(-7.2), math.floor(7))
show(math.abs(-3), math.abs(-3.5), math.abs(math.mininteger), math.max(3, 7.5, -1), math.min(3, 7.5, -1))
show(math.fmod(7, 3), math.fmod(-7, 3), math.fmod(7, -3), math.fmod(-7.5, 2), math.fmod(7, 0.5))
show(pcall(math.fmod, 1, 0))
show(math.modf(3.7), math.modf(-3.7), math.modf(5), math.modf(math.huge))
show(math.sqrt(2), math.sqrt(16), math.exp(1), math.log(100, 10), math.log(8, 2), math.log(2.718281828459045))
show(math.sin(0), math.cos(0), math.tan(math.pi / 4), math.asin(1), math.acos(0), math.atan(1, 1), math.atan(-1))
show(math.tointeger(3.0), math.tointeger(3.5), math.tointeger("8"), math.tointeger(2 ^ 63))
show(math.ult(1, -1), math.ult(-1, 1), math.pi, -math.pi, math.huge, -math.huge)

-- the generator is deterministic once seeded
math.randomseed(42)
local r = {}
for i = 1, 5 do r[#r + 1] = math.random(1, 1000) end
show(table.concat(r, " "))
show(math.random(7, 7), math.random(3) <= 3)
local f = math.random()
show(f >= 0 and f < 1)
math.randomseed(1234, 5678)
show(math.random(0), math.random(-10, 10), string.format("%.10f", math.random()))
show(pcall(math.random, 2, 1))

-- summing in a loop, float and integer loops
local s, fs = 0, 0.0
for i = 1, 1000 do s = s + i * i end
for x = 0.5, 10, 0.25 do fs = fs + x end
show(s, fs)
for i = 10, 1, -3 do io.write(i, " ") end
for x = 1.0, 2.0, 0.5 do io.write(x, " ") end
print()
for i = math.maxinteger - 2, math.maxinteger do io.write(i, " ") end
print()
