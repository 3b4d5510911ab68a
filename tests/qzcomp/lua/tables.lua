-- Tables: array and hash parts, growth and shrinking, length, next and
-- pairs order of the array part, the table library, and metatables.
local function show(...) print(...) end

local t = {}
for i = 1, 100 do t[i] = i * i end
show(#t, t[1], t[50], t[100], t[101], rawlen(t))
for i = 100, 51, -1 do t[i] = nil end
show(#t, select("#", table.unpack(t)))
local h = {}
for i = 1, 200 do h["k" .. i] = i end
local sum, count = 0, 0
for k, v in pairs(h) do sum = sum + v; count = count + 1 end
show(sum, count, h.k1, h.k200, h.k201)
for i = 1, 200, 2 do h["k" .. i] = nil end
count = 0
for _ in pairs(h) do count = count + 1 end
show(count)

local mixed = {10, 20, 30, x = 1, y = 2, [1.5] = "f", [true] = "t", [-1] = "neg"}
show(#mixed, mixed.x, mixed[1.5], mixed[true], mixed[-1], mixed[3])
local keys = {}
for i, v in ipairs(mixed) do keys[#keys + 1] = i .. "=" .. v end
show(table.concat(keys, ","))

-- the table library
local a = {5, 3, 8, 1, 9, 2, 7, 4, 6, 10}
table.sort(a)
show(table.concat(a, " "))
table.sort(a, function(x, y) return x > y end)
show(table.concat(a, " "))
local words = {"pear", "Apple", "fig", "banana", "cherry", "apple"}
table.sort(words)
show(table.concat(words, " "))
table.sort(words, function(x, y) return #x < #y or (#x == #y and x < y) end)
show(table.concat(words, " "))
table.insert(a, 1, 0); table.insert(a, 99); show(table.concat(a, ","), table.remove(a), table.remove(a, 1), #a)
show(table.concat(table.move({1, 2, 3, 4, 5}, 2, 4, 1), ","), table.concat(table.move({1, 2, 3}, 1, 3, 3), ","))
show(table.concat(table.pack(1, 2, nil, 4), ",", 1, 2), table.pack(1, nil, 3).n, table.unpack({1, 2, 3}, 2, 3))
show(table.concat({}, ","), table.concat({1, 2.5, "x"}, "-"), pcall(table.concat, {1, {}, 3}))
local big = {}
for i = 1, 1000 do big[i] = (i * 7919) % 1000 end
table.sort(big)
local ok = true
for i = 2, #big do if big[i - 1] > big[i] then ok = false end end
show(ok, big[1], big[500], big[1000])

-- metatables
local V = {}
V.__index = V
V.__add = function(p, q) return setmetatable({x = p.x + q.x, y = p.y + q.y}, V) end
V.__eq = function(p, q) return p.x == q.x and p.y == q.y end
V.__lt = function(p, q) return p.x < q.x end
V.__le = function(p, q) return p.x <= q.x end
V.__tostring = function(p) return "(" .. p.x .. "," .. p.y .. ")" end
V.__len = function() return 2 end
V.__call = function(p, k) return p.x * k end
V.__concat = function(p, q) return tostring(p) .. tostring(q) end
V.__unm = function(p) return setmetatable({x = -p.x, y = -p.y}, V) end
V.__idiv = function(p, n) return setmetatable({x = p.x // n, y = p.y // n}, V) end
V.__mod = function(p, n) return setmetatable({x = p.x % n, y = p.y % n}, V) end
function V.new(x, y) return setmetatable({x = x, y = y}, V) end
function V:norm1() return math.abs(self.x) + math.abs(self.y) end
local p, q = V.new(1, 2), V.new(3.5, -4)
show(tostring(p + q), p == V.new(1, 2), p < q, q <= p, #p, p(10), p .. q, tostring(-q), tostring(q // 2), tostring(q % 3))
show(q:norm1(), rawequal(p, V.new(1, 2)), getmetatable(p) == V)
local defaults = setmetatable({}, {__index = function(_, k) return k .. "?" end, __newindex = function(t2, k, v) rawset(t2, k, v * 2) end})
defaults.a = 21
show(defaults.a, defaults.b, rawget(defaults, "b"))
local ro = setmetatable({}, {__newindex = function() error("read-only table", 2) end, __metatable = "locked"})
show(pcall(function() ro.x = 1 end))
show(getmetatable(ro), pcall(setmetatable, ro, {}))

-- weak tables and collection
local weak = setmetatable({}, {__mode = "k"})
do
  local key = {}
  weak[key] = true
  weak[{}] = true
end
collectgarbage()
collectgarbage()
local n = 0
for _ in pairs(weak) do n = n + 1 end
show(n)
local finalized = {}
do
  for i = 1, 3 do setmetatable({}, {__gc = function() finalized[#finalized + 1] = i end}) end
end
collectgarbage()
table.sort(finalized)
show(table.concat(finalized, ","))
local many = {}
for i = 1, 20000 do many[i] = {i, tostring(i)} end
many = nil
collectgarbage()
show(collectgarbage("count") < 10000, collectgarbage("isrunning"))
