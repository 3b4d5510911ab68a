-- Conversions between integers, floats and strings: the exact and the
-- failing ones, string coercion in arithmetic, and the float-to-integer
-- conversions of for loops, table keys and bitwise operands.
local function show(...) print(...) end

show(tonumber("10"), tonumber("10.0"), tonumber("0x10"), tonumber("1e2"), tonumber("  12  "))
show(tonumber("0x1p4"), tonumber("0x.8"), tonumber("1e"), tonumber(""), tonumber("abc"))
show(tonumber("z", 36), tonumber("ff", 16), tonumber("777", 8), tonumber("1010", 2), tonumber("8", 8))
show(tonumber("9223372036854775807"), tonumber("9223372036854775808"), tonumber("-9223372036854775808"))
show(tonumber("0xffffffffffffffff"), tonumber("0x7fffffffffffffff"), tonumber("1" .. string.rep("0", 30)))
show(math.tointeger(2 ^ 53), math.tointeger(-2 ^ 63), math.tointeger(2 ^ 63), math.tointeger(-0.0))
show(3 | 0, 3.0 | 0, pcall(function() return 3.5 | 0 end))
show(pcall(function() return 2 ^ 63 | 0 end))
show("10" + 1, "10" * "2", "3.5" + 0, 10 .. "", 10.0 .. "", -0.0 .. "", "0x10" + 0)
show(pcall(function() return "abc" + 1 end))
show(1e15, 1e16, 123456789012345678, 2 ^ 63, -2 ^ 63, 1e100, 1e-100, 5e-324)
show(255 // 1, 255.0 // 1, 2 ^ 31, 2 ^ 32, 2 ^ 31 | 0, 2 ^ 32 | 0, -2 ^ 31 | 0)
show(string.format("%d", 3.0), pcall(string.format, "%d", 3.5))
show(math.floor(-0.0), math.floor(2 ^ 62), math.floor(2 ^ 70), math.ceil(-2 ^ 70), math.floor(-2 ^ 63))
show(tostring(1 / 0), tostring(-1 / 0), tostring(3) == "3", tostring(3.0) == "3.0")

-- a float key that is integral is the integer key
local t = {}
t[1.0] = "a"; t[2] = "b"; t[2 ^ 53] = "c"
show(t[1], t[2.0], t[2 ^ 53 | 0], #t, next({[3.0] = true}))
for i = 3.0, 1, -1 do io.write(math.type(i), " ") end
for i = 1, 3 do io.write(math.type(i), " ") end
print()

-- integer division and conversion of large values
local big = 0x7ffffffffffff000
show(big, big + 0.0, (big + 0.0) // 1 | 0, big // 4096, big % 4096, big * 1.0 == big)
show(string.format("%.0f", 2 ^ 63), string.format("%.0f", -2 ^ 63), string.format("%.0f", 2 ^ 64))
for _, v in ipairs({0.5, 1.5, 2.5, -0.5, -1.5, 1e10 + 0.5, -1e10 - 0.5}) do
  io.write(math.floor(v), " ", math.ceil(v), " ", string.format("%.0f", v), " ")
end
print()
