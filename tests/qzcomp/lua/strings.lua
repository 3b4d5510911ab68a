-- The string library: searching, patterns, substitution, case, repetition,
-- byte and char, reversal, comparison, and the utf8 library.
local function show(...) print(...) end
local s = "Hello, Lua world! 123 and 4567."

show(#s, s:upper(), s:lower(), s:len(), s:reverse())
show(s:sub(1, 5), s:sub(-6), s:sub(8, -8), s:sub(0), s:sub(100), s:sub(-100, 2))
show(s:find("Lua"), s:find("l+"), s:find("%d+"), s:find(".", 1, true), s:find("xyz"))
show(s:match("(%a+), (%a+)"), s:match("%d+", 20), s:match("()or()"))
show(s:gsub("o", "0"), s:gsub("%w+", "<%0>", 3), s:gsub("(%a)(%a*)", "%2%1"))
show(("abc"):gsub("", "-"), ("hello world"):gsub("o", {o = "[o]"}), ("x=1, y=2"):gsub("(%w+)=(%w+)", "%2=%1"))
show(("abc"):gsub("%w", function(c) return c:byte() .. "," end))
show(("  trim me  "):match("^%s*(.-)%s*$"), ("key = value"):match("^(%w+)%s*=%s*(%w+)$"))
show(("[[nested]]"):find("%[%[(.-)%]%]"), ("f(a(b)c)d"):match("%b()"), ("THE (quick) fox"):find("%f[%a]%a+%f[%A]", 5))
for w in s:gmatch("%a+") do io.write(w, "|") end
print()
for k, v in ("a=1, b=2, c=3"):gmatch("(%w+)=(%w+)") do io.write(k, "->", v, " ") end
print()
show(("x"):rep(5), ("ab"):rep(3, ","), ("x"):rep(0), ("x"):rep(-1))
show(string.byte("ABC"), string.byte("ABC", 2), string.byte("ABC", 1, -1), string.char(72, 105, 33))
show("a" < "b", "abc" < "abd", "Z" < "a", "" < "a", "abc" == "abc", "10" < "9")
show(("%d"):format(5), tostring(nil), tostring(true), ("x"):byte(), #"\0\1\2", ("a\0b"):len())
show(("\65\066\x43\u{48}\z
       end"), "tab\tnew\\line", 'quote"s', "\u{7FF}\u{FFFF}" == "\xDF\xBF\xEF\xBF\xBF")
show(pcall(string.rep), pcall(string.sub))
show(string.format("%q", "line1\nline2\0end\"q\"\\"))

-- long strings and concatenation
local parts = {}
for i = 1, 200 do parts[#parts + 1] = string.char(65 + i % 26) end
local long = table.concat(parts)
show(#long, long:sub(1, 30), long:find("XYZ"), select("#", long:byte(1, -1)))
local acc = ""
for i = 1, 50 do acc = acc .. i .. "," end
show(#acc, acc:sub(-12))

-- utf8
local u = "häll€ wörld 𝄞"
show(utf8.len(u), #u, utf8.char(72, 228, 8364, 119070), utf8.codepoint(u, 1, 3))
for p, c in utf8.codes("a€𝄞") do io.write(p, ":", c, " ") end
print()
show(utf8.offset(u, 3), utf8.offset(u, -1), utf8.len("\xff"), utf8.charpattern)

-- string.pack and unpack
local packed = string.pack("<i4 >i8 d z s1 B", -2, 0x0102030405060708, 3.25, "zero", "len", 255)
show(#packed, string.unpack("<i4 >i8 d z s1 B", packed))
show(string.packsize("i4 i8 d"), string.unpack("<I2", "\1\2"), string.unpack(">I2", "\1\2"))
show(string.unpack("<j", string.pack("<j", math.mininteger)), string.unpack("<f", string.pack("<f", 0.5)))
