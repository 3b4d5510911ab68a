#include "Src/MacEmul/StringTables.h"

#include <cstdio>
#include <cstring>

#include "Src/MacEmul/Resources.h"

namespace {

struct StaticStringTable {
    const char *name;
    int16_t id;  // 0: free slot
    const char *const *list;
};

constexpr int kTableSlots = 16;
StaticStringTable gTables[kTableSlots];

// Receives the fallback texts of StaticStrings_Get.
char gFallback[256];

// Copies src into out, turning the Mac Roman curly quotes into ASCII ones
// and the ellipsis into three full stops while there is room for them.
void CopyMappingMacRoman(Str255 out, const unsigned char *src, size_t len)
{
    size_t n = 0;
    for (size_t i = 0; i < len && n < 255; ++i) {
        unsigned char c = src[i];
        switch (c) {
        case 0xD4: out[++n] = '`'; break;
        case 0xD5: out[++n] = '\''; break;
        case 0xD2:
        case 0xD3: out[++n] = '"'; break;
        case 0xC9:
            if (n <= 251) {
                out[++n] = '.';
                out[++n] = '.';
                out[++n] = '.';
            } else {
                out[++n] = c;
            }
            break;
        default: out[++n] = c; break;
        }
    }
    out[0] = static_cast<unsigned char>(n);
}

// Looks up text `index` of the 'STR#' resource `id`: a big-endian u16 count,
// then that many length-prefixed strings. Answers false when there is no
// such resource or text; never reads outside the handle's data.
bool FindResourceString(int16_t id, int16_t index, Str255 result)
{
    Handle h = GetResource(0x53545223 /* 'STR#' */, id);
    if (!h)
        return false;
    uint32_t size = GetHandleSize(h);
    if (size < 2)
        return false;
    HLock(h);
    const unsigned char *data = reinterpret_cast<const unsigned char *>(*h);
    bool found = false;
    uint32_t count = (static_cast<uint32_t>(data[0]) << 8) | data[1];
    if (index >= 1 && static_cast<uint32_t>(index) <= count) {
        uint32_t pos = 2;
        for (int i = 1; i < index && pos < size; ++i)
            pos += 1u + data[pos];
        if (pos < size) {
            uint32_t len = data[pos];
            // A truncated last text yields what is there.
            if (len > size - pos - 1)
                len = size - pos - 1;
            std::memcpy(result + 1, data + pos + 1, len);
            result[0] = static_cast<unsigned char>(len);
            found = true;
        }
    }
    HUnlock(h);
    return found;
}

}  // namespace

int StaticStrings_Add(const char *name, int16_t id, const char *const *list)
{
    for (StaticStringTable &slot : gTables) {
        if (slot.id == id && id != 0) {
            std::fprintf(stderr, "Resource %d is already added!\n", id);
            return 0;
        }
        if (slot.id == 0) {
            slot.name = name;
            slot.id = id;
            slot.list = list;
            return 1;
        }
    }
    return 0;
}

void StaticStrings_Reset()
{
    for (StaticStringTable &slot : gTables)
        slot = StaticStringTable{};
}

const char *StaticStrings_Get(int16_t id, int16_t index)
{
    const StaticStringTable *table = nullptr;
    for (const StaticStringTable &slot : gTables)
        if (slot.id != 0 && slot.id == id) {
            table = &slot;
            break;
        }
    if (!table)
        return nullptr;
    if (index < 1) {
        std::snprintf(gFallback, sizeof gFallback, "[Illegal string index #%d in list '%s' (%d)]", index - 1,
                      table->name, id);
        return gFallback;
    }
    for (int n = 1; table->list[n - 1]; ++n)
        if (n == index)
            return table->list[n - 1];
    std::snprintf(gFallback, sizeof gFallback, "[String #%d not found in resource '%s' (%d)]", index, table->name, id);
    return gFallback;
}

void GetIndString(Str255 out, int16_t id, int16_t index)
{
    Str255 result;
    if (const char *text = StaticStrings_Get(id, index)) {
        c2pstrcpy(result, text);
    } else {
        char fallback[256];
        std::snprintf(fallback, sizeof fallback, "[Resource string id=%d index=%d not found]", id, index);
        c2pstrcpy(result, fallback);
        FindResourceString(id, index, result);
    }
    CopyMappingMacRoman(out, result + 1, result[0]);
}
