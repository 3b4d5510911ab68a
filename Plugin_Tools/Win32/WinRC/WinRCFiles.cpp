// Resources whose data comes from files: bitmaps, icons, cursors, fonts,
// message tables, HTML and user data files; toolbars and the font
// directory written after the script.
#include <cstring>
#include <string>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"

namespace {

// Turns the bytes of a file named in a resource statement into resource entries.
// WinRC_ParseFileResource returns a read failure at once and otherwise picks a parser by the type
// token; the parser completes the header its caller prepared and writes the entry through Write.
// gFiles outlives the single resource: image ids run on across icons and cursors, and fonts add
// records that WinRC_WriteFontDirectory writes after the script. The toolbar parser reads tokens
// instead of a file and, like the icon and cursor groups, builds its data in the shared ResData
// buffer.
constexpr std::int16_t kEndOfFile = -39;
// The 6-byte file header and 32 directory entries of 16 bytes: 6 + 32 * 16 = 518.
constexpr std::size_t kIconHeaderBytes = 518;
constexpr std::uint16_t kMaxImages = 32;

struct FileResourceState {
    std::uint16_t nextImageId = 1;
    std::uint16_t fontCount = 0;
    std::vector<std::uint8_t> fontEntries;
};
FileResourceState gFiles;

std::int16_t Tok() { return gRCToken.code; }

std::uint32_t Expression()
{
    std::uint32_t value = 0;
    WinRC_ParseExpression(&value);
    return value;
}

const std::uint8_t *Bytes(const std::string &s) { return reinterpret_cast<const std::uint8_t *>(s.data()); }

// A file that cannot be read, or whose content does not hold what its
// headers say: reported, and the resource is not written.
std::int16_t BadFile(const char *name, const char *why, std::int16_t result = kEndOfFile)
{
    std::size_t n = std::strlen(name);
    WinRC_ReportText("the file '" + std::string(name, n < 63 ? n : 63) + "' " + why);
    return result;
}

std::int16_t ReadFailure(const char *name, std::int16_t osError)
{
    return BadFile(name, ("cannot be read (error " + std::to_string(osError) + ")").c_str(), osError);
}

std::int16_t Write(std::uint8_t *header, const void *data, std::uint32_t size)
{
    ResEntry_SetDataSize(header, size);
    return static_cast<std::int16_t>(ResFile_WriteEntry(header, data));
}

// Derives an image's flags from its group's. With 0x1000 set, 0x30 is added; with 0x10 and 0x20
// both set, 0x20 gives way to 0x1000, so the default 0x30 becomes 0x1010; 0x10 alone stays;
// without 0x10, 0x20 is cleared, so 0x60 becomes 0x40.
std::uint16_t ImageFlags(std::uint16_t g)
{
    if (g & 0x1000)
        return g | 0x30;
    if ((g & 0x10) && (g & 0x20))
        return static_cast<std::uint16_t>((g & ~0x20) | 0x1000);
    if (g & 0x10)
        return g;
    return static_cast<std::uint16_t>(g & ~(0x20 | 0x1000));
}

// Icons (cursor false) and cursors: one entry per image, then the group.
std::int16_t ParseImageGroup(std::uint8_t *group, const char *name, const std::string &file, bool cursor)
{
    const std::uint8_t *f = Bytes(file);
    std::size_t read = file.size() < kIconHeaderBytes ? file.size() : kIconHeaderBytes;
    if (read < 21)
        return BadFile(name, "is too short for an icon or cursor file");
    std::uint16_t type = Res_GetU16(f + 2);
    std::uint16_t count = Res_GetU16(f + 4);
    if (Res_GetU16(f) != 0 || type != (cursor ? 2 : 1))
        return BadFile(name, cursor ? "is not a cursor file" : "is not an icon file");
    if (count == 0 || count > kMaxImages)
        return BadFile(name, "holds no images or more than 32");
    if (6 + std::size_t(count) * 16 > read)
        return BadFile(name, "is truncated");
    std::uint16_t groupFlags = static_cast<std::uint16_t>(ResEntry_GetMemoryFlags(group));
    // The group's data grows in the ResData buffer while the images are being written, so a cursor
    // image is put together in a vector of its own.
    ResData_PutShort(0, 0);
    ResData_PutShort(2, cursor ? 2 : 1);
    ResData_PutShort(4, count);
    std::vector<std::uint8_t> image;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t *e = f + 6 + 16 * std::size_t(i);
        std::uint32_t size = Res_GetU32(e + 8);
        std::uint32_t offset = Res_GetU32(e + 12);
        // offset is tested first so that the subtraction cannot wrap. The minimum of 16 covers the
        // reads at bits + 12 and bits + 14 below.
        if (offset > file.size() || size > file.size() - offset || size < 16)
            return BadFile(name, "is truncated or names an image outside it");
        // A group record has 14 bytes against 16 in the file, as a 2-byte id replaces the 4-byte
        // offset. The record for i = 2 starts at 6 + 28 = 34.
        std::uint32_t g = 6 + 14u * i;
        std::uint16_t id = gFiles.nextImageId++;
        std::uint8_t header[kResEntryMaxHeader];
        ResEntry_Init(header);
        ResEntry_SetTypeOrdinal(header, cursor ? 1 : 3);
        ResEntry_SetNameOrdinal(header, static_cast<std::int16_t>(id));
        ResEntry_CopyTrailer(group, header);
        ResEntry_SetMemoryFlags(header, ImageFlags(groupFlags));
        const std::uint8_t *bits = f + offset;
        std::int16_t result;
        if (cursor) {
            ResData_PutShort(g, e[0]);
            ResData_PutShort(g + 2, e[1]);
            ResData_PutShort(g + 4, 1);
            ResData_PutShort(g + 6, 1);
            ResData_PutLong(g + 8, size + 4);
            // A cursor entry carries its hotspot in 4 bytes ahead of the bitmap header; in the
            // file it stands in the directory entry.
            image.assign(4, 0);
            Res_PutU16(image.data(), Res_GetU16(e + 4));
            Res_PutU16(image.data() + 2, Res_GetU16(e + 6));
            image.insert(image.end(), bits, bits + size);
            result = Write(header, image.data(), size + 4);
            // The 16-bit width and height of the bitmap header replace the directory's single
            // bytes; planes and bit count are replaced further down, for icons too.
            ResData_PutShort(g, static_cast<std::uint16_t>(Res_GetU32(bits + 4)));
            ResData_PutShort(g + 2, static_cast<std::uint16_t>(Res_GetU32(bits + 8)));
        } else {
            ResData_Write(g, e, 4);
            ResData_PutShort(g + 4, Res_GetU16(e + 4));
            ResData_PutShort(g + 6, Res_GetU16(e + 6));
            ResData_PutLong(g + 8, size);
            result = Write(header, bits, size);
        }
        ResData_PutShort(g + 12, id);
        ResData_PutShort(g + 4, Res_GetU16(bits + 12));
        ResData_PutShort(g + 6, Res_GetU16(bits + 14));
        if (result != 0)
            return result;
    }
    // The default 0x30 becomes 0x1030, while a group with 0x40 alone becomes 0x1050 and does not
    // gain 0x20.
    groupFlags |= 0x1010;
    if (!(groupFlags & 0x40))
        groupFlags |= 0x20;
    ResEntry_SetMemoryFlags(group, groupFlags);
    ResEntry_SetTypeOrdinal(group, cursor ? 12 : 14);
    ResEntry_SetDataSize(group, count * 14u + 6);
    return static_cast<std::int16_t>(ResFile_WriteEntry(group, ResData_Base()));
}

// Drops the 14-byte file header, as a bitmap resource starts at the information header. The data
// is rebuilt only when there are surplus bytes before the pixels.
std::int16_t WinRC_ParseBitmap(std::uint8_t *header, const char *name, const std::string &file)
{
    const std::uint8_t *f = Bytes(file);
    std::uint32_t size = static_cast<std::uint32_t>(file.size());
    if (size <= 13)
        return BadFile(name, "is too short for a bitmap file");
    if (f[0] != 'B' || f[1] != 'M')
        return BadFile(name, "is not a bitmap file");
    std::uint32_t pixels = Res_GetU32(f + 10);
    if (size < 18)
        return Write(header, f + 14, size - 14);
    std::uint32_t infoSize = Res_GetU32(f + 14);
    if (infoSize != 0) {
        if (infoSize > size - 14 || pixels > size || pixels < 14 + infoSize)
            return BadFile(name, "is damaged: its headers lie outside it");
        // The colour table Windows expects follows the information header
        // directly; bytes the file leaves after it are dropped.
        if (infoSize >= 40) {
            std::uint16_t bitCount = Res_GetU16(f + 14 + 14);
            std::uint32_t colorsUsed = Res_GetU32(f + 14 + 32);
            // Up to 8 bits per pixel the full table is counted, 4 << 8 = 1024 bytes for 256
            // colours; above that, the colours the header declares. The 64-bit product keeps a
            // large colorsUsed from wrapping.
            std::uint64_t expected = bitCount <= 8 ? (4u << bitCount) : 4ull * colorsUsed;
            // Three bit-field masks follow a 40-byte header of a BI_BITFIELDS bitmap.
            if (infoSize == 40 && Res_GetU32(f + 14 + 16) == 3)
                expected += 12;
            // With a 40-byte header, 8 bits per pixel and pixels at 1100, held is 1046 against
            // 1024 expected, so 22 bytes go. A shorter table is left as it is.
            std::uint32_t held = pixels - infoSize - 14;
            if (held > expected) {
                std::vector<std::uint8_t> data(f + 14, f + 14 + infoSize + std::size_t(expected));
                data.insert(data.end(), f + pixels, f + size);
                return Write(header, data.data(), static_cast<std::uint32_t>(data.size()));
            }
        }
    }
    return Write(header, f + 14, size - 14);
}

// The whole file becomes the font entry. Its first bytes join the directory records only after a
// successful write, so fontCount matches the fonts written.
std::int16_t WinRC_ParseFont(std::uint8_t *header, const char *name, const std::string &file)
{
    const std::uint8_t *f = Bytes(file);
    std::size_t size = file.size();
    // The directory entry: the first 113 bytes and the two names after them.
    std::size_t device = size + 1, face = size + 1;
    if (size > 113) {
        const void *nul = std::memchr(f + 113, 0, size - 113);
        if (nul) {
            device = std::size_t(static_cast<const std::uint8_t *>(nul) - f) + 1;
            const void *nul2 = device < size ? std::memchr(f + device, 0, size - device) : nullptr;
            if (nul2)
                face = std::size_t(static_cast<const std::uint8_t *>(nul2) - f) + 1;
        }
    }
    if (face > size)
        return BadFile(name, "is not a font file: its names are missing");
    ResEntry_SetMemoryFlags(header, 0x1010);
    std::int16_t result = Write(header, f, static_cast<std::uint32_t>(size));
    if (result == 0) {
        gFiles.fontEntries.insert(gFiles.fontEntries.end(), f, f + face);
        ++gFiles.fontCount;
    }
    return result;
}

}  // namespace

std::int16_t WinRC_ParseHTML(std::uint8_t *header, const char *name, const std::string &bytes, std::int16_t osError)
{
    if (osError != 0)
        return ReadFailure(name, osError);
    return Write(header, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::int16_t WinRC_ParseFileResource(std::uint8_t *header, std::int16_t typeToken, const char *name,
                                     const std::string &bytes, std::int16_t osError)
{
    if (osError != 0)
        return ReadFailure(name, osError);
    switch (typeToken) {
    case kTokBITMAP: return WinRC_ParseBitmap(header, name, bytes);
    case kTokICON: return ParseImageGroup(header, name, bytes, false);
    case kTokCURSOR: return ParseImageGroup(header, name, bytes, true);
    case kTokFONT: return WinRC_ParseFont(header, name, bytes);
    case kTokMESSAGETABLE: ResEntry_SetTypeOrdinal(header, 11); return WinRC_ParseHTML(header, name, bytes, 0);
    default: return WinRC_ParseHTML(header, name, bytes, 0);
    }
}

// Starts with the toolbar keyword current. Items are stored from offset 8 on and the header shorts
// are filled in last, when the count is known; three items give 8 + 2 * 3 = 14 bytes. If BEGIN or
// END is missing, the error is reported, nothing is written and the result is 0.
std::int16_t WinRC_ParseToolbar(std::uint8_t *header)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, 0x30);
    std::uint16_t width = static_cast<std::uint16_t>(Expression());
    if (Tok() == ',')
        WinRC_NextToken();
    std::uint16_t height = static_cast<std::uint16_t>(Expression());
    WinRC_ParseResourceOptions(header);
    if (!WinRC_Accept(kTokBEGIN))
        return 0;
    std::uint32_t items = 0;
    for (;;) {
        std::uint16_t id;
        if (Tok() == kTokBUTTON) {
            WinRC_NextToken();
            id = static_cast<std::uint16_t>(Expression());
        } else if (Tok() == kTokSEPARATOR) {
            WinRC_NextToken();
            id = 0;
        } else {
            break;
        }
        ResData_PutShort(8 + 2 * items, id);
        ++items;
    }
    if (Tok() != kTokEND || items == 0)
        WinRC_ReportError(120);
    if (!WinRC_Accept(kTokEND))
        return 0;
    ResData_PutShort(0, 1);
    ResData_PutShort(2, width);
    ResData_PutShort(4, height);
    ResData_PutShort(6, static_cast<std::uint16_t>(items));
    return Write(header, ResData_Base(), 8 + 2 * items);
}

std::int16_t WinRC_WriteFontDirectory()
{
    if (gFiles.fontCount == 0)
        return 0;
    std::vector<std::uint8_t> data(2);
    Res_PutU16(data.data(), gFiles.fontCount);
    data.insert(data.end(), gFiles.fontEntries.begin(), gFiles.fontEntries.end());
    std::uint8_t header[kResEntryMaxHeader];
    ResEntry_Init(header);
    ResEntry_SetTypeOrdinal(header, 7);
    ResEntry_SetNameOrdinal(header, 1);
    ResEntry_SetDataVersion(header, 0);
    ResEntry_SetMemoryFlags(header, 0x1010);
    ResEntry_SetLanguageId(header, 0);
    ResEntry_SetVersion(header, 0);
    ResEntry_SetCharacteristics(header, 0);
    // The records are already copied into data, so the state can be emptied before the write; a
    // second call then writes nothing.
    gFiles.fontCount = 0;
    gFiles.fontEntries.clear();
    return Write(header, data.data(), static_cast<std::uint32_t>(data.size()));
}

// WinRC_ParseStatements resets its own state but not gFiles, so image ids start at 1 again only
// through this call.
void WinRCResources_Reset() { gFiles = FileResourceState{}; }

// Moves past a body without parsing it. kTokEnd is the end of the input and kTokEND the closing
// keyword; both loops stop at the former, so an unclosed body still ends the scan.
void WinRC_SkipResourceBody()
{
    while (gRCToken.code != kTokBEGIN && gRCToken.code != kTokEnd)
        WinRC_NextToken();
    // The loop above stopped at BEGIN, so depth is at least 1 before an END is met. BEGIN BEGIN
    // END END gives 1, 2, 1, 0, and the outer END is consumed last.
    int depth = 0;
    while (gRCToken.code != kTokEnd) {
        if (gRCToken.code == kTokBEGIN)
            ++depth;
        else if (gRCToken.code == kTokEND && --depth == 0)
            break;
        WinRC_NextToken();
    }
    if (gRCToken.code == kTokEND)
        WinRC_NextToken();
}
