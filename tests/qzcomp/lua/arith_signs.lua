-- Floor division and modulo on every combination of signs, for integers and
-- floats: the quotient rounds towards minus infinity and the remainder
-- takes the divisor's sign.
local values = {7, -7, 3, -3, 1, -1, 10, -10, 7.5, -7.5, 2.25, -2.25, 0.5, -0.5}
for _, a in ipairs(values) do
  local row = {}
  for _, b in ipairs(values) do
    row[#row + 1] = string.format("%s//%s=%s %s%%%s=%s", a, b, a // b, a, b, a % b)
  end
  print(table.concat(row, " "))
end
print(math.mininteger // -1, math.mininteger % -1, math.mininteger // 1, math.maxinteger // -1)
print(-0.0 // 1, 0.0 % -1, -7 // 0.5, 7 % -0.5, 5.3 % 2, -5.3 % 2, 5.3 % -2)
print(3 % math.huge, -3 % math.huge, 3 % -math.huge, -3 % -math.huge)
print(7 // 2 * 2 + 7 % 2, -7 // 2 * 2 + -7 % 2, 7 // -2 * -2 + 7 % -2)
