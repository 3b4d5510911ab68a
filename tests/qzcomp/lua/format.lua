-- string.format with every conversion, flags, widths and precisions, on
-- integers, floats, strings and the special values.
local function show(...) print(...) end
local ints = {0, 1, -1, 42, -42, 255, 65535, 2147483647, -2147483648, 2147483648, math.maxinteger, math.mininteger}
for _, v in ipairs(ints) do
  show(string.format("[%d] [%5d] [%-5d] [%05d] [%+d] [% d] [%x] [%X] [%#x] [%o] [%#o] [%c]",
                     v, v, v, v, v, v, v, v, v, v, v, 65 + v % 26))
end
for _, v in ipairs(ints) do
  show(string.format("[%i] [%.3d] [%10.4d] [%-+8d] [%08X] [%u]", v, v, v, v, v % 4294967296, v % 4294967296))
end
local floats = {0.0, -0.0, 1.0, -1.5, 3.14159, 2.5, 0.1, 1e-5, 123456.789, 1e21, -1e-300, 6.02214076e23,
                2 ^ 53, 1 / 3, math.pi, 100.0, 0.5, 1e15, 9.995}
for _, v in ipairs(floats) do
  show(string.format("[%f] [%.2f] [%5.2f] [%-10.3f] [%+.1f] [%010.4f] [%e] [%.3E] [%g] [%.10g] [%G] [%#g] [%#.0f] [%.0e]",
                     v, v, v, v, v, v, v, v, v, v, v, v, v, v))
end
for _, v in ipairs(floats) do
  show(string.format("[%a] [%A]", v, v))
end
show(string.format("%5.2f", 3.14159), string.format("%.14g", 0.1), string.format("%.17g", 0.1))
show(string.format("%f %e %g", math.huge, -math.huge, math.huge), string.format("%.3f", 1 / 0 * 0) ~= "")
show(string.format("[%s] [%10s] [%-10s] [%.2s] [%10.3s]", "lua", "lua", "lua", "lua", "lua"))
show(string.format("%s %s %s %s", 1, 1.0, true, nil), string.format("%%"), string.format("%5s|%-5s|", 12, 3.5))
show(string.format("%q", 1 / 3), string.format("%q", 42), string.format("%q", math.mininteger), string.format("%q", 1e100))
show(string.format("%q", math.huge), string.format("%q", -math.huge), string.format("%q", 0.5))
show(string.format("%c%c%c", 76, 117, 97), string.format("%3c|%-3c|", 65, 66))
show(string.format("%.0f %.1f %.2f %.3f", 0.5, 0.25, 0.125, 0.0625))
show(string.format("%.20f", 0.1), string.format("%.15e", 2 / 3), string.format("%99.90f", 1 / 7):sub(1, 20))
show(pcall(string.format, "%d", "x"), pcall(string.format, "%y", 1))
show(pcall(string.format, "%100d", 1))
show(string.format("%-20s|%20s|", "left", "right"), string.format("%s", setmetatable({}, {__tostring = function() return "obj" end})))
show(tostring(12345678901234567890), 2 ^ 63, -(2 ^ 63), 1e300 * 1e10, 123e-7, 5 / 2, 4 / 2)
