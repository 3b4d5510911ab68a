// Small builders for expected resource data in the resource compiler's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "WinRCTestHost.h"

// Writes each value as two bytes, low byte first, and drops the bits above 16: 0x1234 becomes 34
// 12.
inline std::vector<std::uint8_t> U16s(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
    return out;
}

// Gives 0xDEAD when either byte lies past the end, so a short buffer shows up as a failed
// comparison instead of an invalid read.
inline std::uint16_t DataU16(const std::vector<std::uint8_t> &d, std::size_t at)
{
    return at + 1 < d.size() ? std::uint16_t(d[at] | (d[at + 1] << 8)) : 0xDEAD;
}

// Each half is checked separately, so an offset wholly past the end gives 0xDEADDEAD.
inline std::uint32_t DataU32(const std::vector<std::uint8_t> &d, std::size_t at)
{
    return std::uint32_t(DataU16(d, at)) | (std::uint32_t(DataU16(d, at + 2)) << 16);
}

// The entries after the leading one; empty when the compile failed.
inline std::vector<ResTestEntry> Entries(MemoryRCHost &host, const std::string &script)
{
    host.mainText = script;
    RCTestResult r = CompileScript(host);
    if (!r.ok)
        return {};
    std::vector<ResTestEntry> all = ParseRes(r.bytes);
    if (!all.empty())
        all.erase(all.begin());
    return all;
}

// The host is local, so the diagnostics are lost; use the other overload to look at them.
inline std::vector<ResTestEntry> Entries(const std::string &script)
{
    MemoryRCHost host;
    return Entries(host, script);
}
