-- Errors: error with values and levels, pcall and xpcall with handlers,
-- runtime error messages, assert, error objects, tostring of errors,
-- to-be-closed variables on error, and nested protected calls.
local function show(...) print(...) end

show(pcall(error, "msg"))
show(pcall(error, "msg", 0))
local okt, errt = pcall(error, {1, 2})
show(okt, type(errt), errt[2])
show(pcall(error))
show(pcall(error, 42))
show(select("#", pcall(error, nil)))
local function lvl1() error("level one", 1) end
local function lvl2() error("level two", 2) end
show(pcall(lvl1))
show(pcall(function() lvl2() end))

-- runtime errors name what went wrong
local t = {}
show(pcall(function() return t.x.y end))
show(pcall(function() return 1 + {} end))
show(pcall(function() return #5 end))
show(pcall(function() return "a" < 1 end))
show(pcall(function() return {} < {} end))
show(pcall(function() local s = "x"; return s() end))
show(pcall(function() return math.floor("a") end))
show(pcall(function() return ("x"):rep(1, 2, 3, {}) end))
show(pcall(string.rep, "x", -1))
show(pcall(setmetatable, 1, {}))
show(pcall(function() return 2 ^ 63 // 1 | 0 end))
show(pcall(function() for i = 1, 10, 0 do end end))
show(pcall(function() local a; a.b = 1 end))
show(pcall(next, {}, "nokey"))
show(pcall(function() return tostring(setmetatable({}, {__tostring = function() return 1 end})) end))

-- assert
show(pcall(assert, false))
show(pcall(assert, nil, "custom message"))
show(pcall(assert, 1 == 1, "unused"))
show(select(2, pcall(assert, false, {tag = "obj"})).tag)

-- xpcall with a handler and a traceback-free message
show(xpcall(function() error("boom") end, function(m) return "handled: " .. m end))
show(xpcall(function(a, b) return a + b end, print, 3, 4))
show(xpcall(function() local x = nil; return x() end, function(m) return (m:gsub("^.-:%d+: ", "")) end))
show(xpcall(function() error("deep") end, function(m) error("handler fails") end))

-- nested pcall, rethrow and error objects with metatables
local E = setmetatable({}, {__tostring = function(e) return "E!" end})
local ok, err = pcall(function()
  local ok2, err2 = pcall(error, E)
  show("inner", ok2, err2 == E, tostring(err2))
  error(err2)
end)
show(ok, err == E, tostring(err))

-- to-be-closed variables run on errors, in reverse order
local closed = {}
local function mk(name) return setmetatable({}, {__close = function(_, e) closed[#closed + 1] = name .. ":" .. tostring(e) end}) end
show(pcall(function()
  local a <close> = mk("a")
  local b <close> = mk("b")
  error("fail", 0)
end))
show(table.concat(closed, " "))
show(pcall(function() local c <close> = 42 end))

-- error in __index, __gc errors become warnings (off), error in sort comparator
show(pcall(function() return setmetatable({}, {__index = function() error("idx", 0) end}).k end))
show(pcall(table.sort, {3, 2, 1}, function() error("cmp", 0) end))
show(pcall(table.sort, {3, 2, 1, 4, 5}, function() return true end))
show(pcall(string.format, "%d", 2 ^ 63))
local deep = 0
local function recurse() deep = deep + 1; return pcall(recurse) end
recurse()
show(deep > 100)
show(string.format("%s", select(2, pcall(error, setmetatable({}, {__tostring = function() return "custom" end})))))
