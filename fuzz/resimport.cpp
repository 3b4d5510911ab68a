// libFuzzer target: any bytes as a .res file through the resource importer;
// every object it accepts is walked back, and each directory, data entry
// and name must lie inside .rsrc$01 and each resource's data inside .rsrc$02.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "BackEnd/x86/Linker/LinkRes.h"

namespace {

// Reads little-endian, so bytes 34 12 give 0x1234; a read past the object's end aborts and counts
// as a finding.
std::uint32_t Get16(const std::vector<std::uint8_t> &b, std::size_t at)
{
    if (at + 2 > b.size())
        std::abort();
    return std::uint32_t(b[at] | b[at + 1] << 8);
}

std::uint32_t Get32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// s1 and r1 are the file offset and size of .rsrc$01, s2 and d those of .rsrc$02; tree offsets are
// relative to s1.
struct Walk {
    const std::vector<std::uint8_t> &obj;
    std::uint32_t s1, r1, s2, d;

    // A name is a 16-bit count followed by that many 2-byte units: at offset 100 with count 3, r1
    // must be at least 108.
    void Name(std::uint32_t word)
    {
        std::uint32_t at = word & 0x7FFFFFFF;
        Check(at + 2 <= r1 && at + 2 + 2 * Get16(obj, s1 + at) <= r1);
    }

    // Levels 0 and 1 must lead to subdirectories, level 2 to data entries, so recursion stops at
    // three levels.
    void Directory(std::uint32_t at, int level)
    {
        Check(at + 16 <= r1);
        // Named and numbered entries are counted separately but lie in one run of 8-byte records
        // after the 16-byte header.
        std::uint32_t count = Get16(obj, s1 + at + 12) + Get16(obj, s1 + at + 14);
        Check(at + 16 + 8 * count <= r1);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t name = Get32(obj, s1 + at + 16 + 8 * i);
            std::uint32_t target = Get32(obj, s1 + at + 20 + 8 * i);
            if (name & 0x80000000u)
                Name(name);
            if (level < 2) {
                // Each child must lie beyond its parent, which rules out a directory pointing back
                // to itself.
                Check((target & 0x80000000u) != 0 && (target & 0x7FFFFFFF) > at);
                Directory(target & 0x7FFFFFFF, level + 1);
            } else {
                Check(target + 16 <= r1);
                std::uint32_t offset = Get32(obj, s1 + target), size = Get32(obj, s1 + target + 4);
                // Testing offset first keeps d - offset from wrapping: with d 100 and offset 96,
                // size 4 passes and 8 fails.
                Check(offset % 4 == 0 && offset <= d && size <= d - offset);
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1u << 20)
        return 0;
    LinkRes_InitTree();
    if (LinkRes_ReadResData(data, std::uint32_t(size)) == 0) {
        std::vector<std::uint8_t> obj(LinkRes_ObjectSize());
        Check(obj.size() >= 138);
        LinkRes_WriteRsrcSections(obj.data());
        // The section headers start at 20 and 60; each holds its raw size at +16 and its file
        // offset at +20.
        Walk walk{obj, Get32(obj, 40), Get32(obj, 36), Get32(obj, 80), Get32(obj, 76)};
        Check(walk.s1 + walk.r1 <= obj.size() && walk.s2 + walk.d <= obj.size());
        walk.Directory(0, 0);
    }
    LinkRes_FreeTree();
    return 0;
}
