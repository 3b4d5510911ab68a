-- Coroutines: generators, passing values both ways, status, wrap, yields
-- across pcall and metamethods, errors inside, and closing.
local function show(...) print(...) end

local function gen(n)
  return coroutine.wrap(function() for i = 1, n do coroutine.yield(i, i * i) end return "done" end)
end
local g = gen(3)
show(g()); show(g()); show(g()); show(g())
show(pcall(g))

local co = coroutine.create(function(a, b)
  show("start", a, b)
  local c = coroutine.yield(a + b)
  show("got", c)
  local d, e = coroutine.yield(c * 2)
  show("got", d, e)
  return d + e, "end"
end)
show(coroutine.status(co), coroutine.resume(co, 1, 2))
show(coroutine.status(co), coroutine.resume(co, 10))
show(coroutine.resume(co, 3.5, 4))
show(coroutine.status(co), coroutine.resume(co))

-- the producer/consumer pattern
local function producer()
  return coroutine.create(function()
    for _, w in ipairs({"alpha", "beta", "gamma"}) do coroutine.yield(w) end
  end)
end
local function filter(p)
  return coroutine.create(function()
    while true do
      local ok, v = coroutine.resume(p)
      if not v then return end
      coroutine.yield(v:upper() .. #v)
    end
  end)
end
local f = filter(producer())
while true do
  local ok, v = coroutine.resume(f)
  if not v then break end
  io.write(v, " ")
end
print()

-- yields across pcall and metamethods, and errors in coroutines
local co2 = coroutine.create(function()
  local ok, v = pcall(function() local r = coroutine.yield("in pcall"); error("after " .. r) end)
  coroutine.yield(ok, v)
  local mt = {__add = function(x, y) return coroutine.yield("in __add") + 1 end}
  local r = setmetatable({}, mt) + 1
  return r
end)
show(coroutine.resume(co2))
show(coroutine.resume(co2, "resume"))
show(coroutine.resume(co2))
show(coroutine.resume(co2, 41))
local bad = coroutine.create(function() local x = nil; return x.field end)
show(coroutine.resume(bad))
show(coroutine.status(bad), coroutine.resume(bad))
show(coroutine.isyieldable(), select(2, coroutine.running()))
show(select(2, coroutine.resume(coroutine.create(function() return coroutine.isyieldable(), select(2, coroutine.running()) end))))

-- closing a suspended coroutine runs its to-be-closed variables
local log = {}
local closable = coroutine.create(function()
  local res <close> = setmetatable({}, {__close = function() log[#log + 1] = "closed" end})
  coroutine.yield(1)
  log[#log + 1] = "not reached"
end)
coroutine.resume(closable)
show(coroutine.close(closable), coroutine.status(closable), table.concat(log, ","))

-- many coroutines alive at once
local cos = {}
for i = 1, 100 do cos[i] = coroutine.wrap(function() local s = 0 while true do s = s + i; coroutine.yield(s) end end) end
local total = 0
for round = 1, 3 do for i = 1, 100 do total = total + cos[i]() end end
show(total)
local wrapped = coroutine.wrap(function() error({code = 7}) end)
local ok, e = pcall(wrapped)
show(ok, type(e), e.code)
