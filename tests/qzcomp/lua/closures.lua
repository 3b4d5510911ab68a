-- Closures and upvalues: counters, shared and fresh upvalues in loops,
-- recursion, varargs, multiple results, tail calls and string.dump.
local function show(...) print(...) end

local function counter()
  local n = 0
  return function() n = n + 1; return n end, function() return n end
end
local inc, get = counter()
inc(); inc(); inc()
local inc2 = counter()
inc2()
show(get(), inc2())

local fs = {}
for i = 1, 5 do fs[i] = function() return i * 10 end end
show(fs[1](), fs[3](), fs[5]())
local shared = {}
local x = 0
for i = 1, 3 do shared[i] = function() x = x + i; return x end end
show(shared[1](), shared[2](), shared[3](), x)

local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local memo = setmetatable({}, {__mode = "k"})
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
show(fib(20), fact(20), fact(21), fact(25.0))

local function pack2(...) return select("#", ...), ... end
show(pack2(), pack2(nil), pack2(1, nil, 3), select(-1, 1, 2, 3), select(2, "a", "b", "c"))
local function sum(...)
  local s = 0
  for _, v in ipairs({...}) do s = s + v end
  return s, select("#", ...)
end
show(sum(1, 2, 3, 4.5), sum(), (sum(1, 2)))
local function multi() return 1, 2, 3 end
local t = {multi(), multi()}
show(#t, multi(), (multi()), ({multi(), 10})[2])

-- deep tail calls run in constant stack
local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + n) end
show(loop(100000, 0))
local function depth(n) if n == 0 then return 0 end return 1 + depth(n - 1) end
show(depth(10000))
show(pcall(function() local function inf(n) return 1 + inf(n) end return inf(1) end))

-- functions as values, methods and string.dump round trip
local obj = {v = 5}
function obj:add(k) self.v = self.v + k; return self end
show(obj:add(3):add(4).v)
local compose = function(f, g) return function(...) return f(g(...)) end end
show(compose(math.floor, math.sqrt)(50), compose(string.upper, string.rep)("ab", 3))
local function adder(k) return function(v) return v + k end end
local dumped = string.dump(function(a, b) return a * b + 0.5, "str", 2 ^ 40 end)
local loaded = load(dumped, "dumped", "b")
show(loaded(6, 7))
show(load("return 1 + ...")(41), load("syntax error here"))
local env = {print = print, tostring = tostring}
local chunk = load("y = 5; return y * 2", "chunk", "t", env)
show(chunk(), env.y, y)
show(pcall(load, dumped, "x", "t"))
local up = adder(100)
show(up(1), debug.getupvalue(up, 1))
