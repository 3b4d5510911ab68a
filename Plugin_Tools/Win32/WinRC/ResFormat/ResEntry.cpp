#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kTrailerSize = 16;

struct CodePageState {
    std::uint32_t current = 0;
    std::uint32_t lastUsed = 0;
    bool initialised = false;
    bool reset = false;
};
CodePageState gCodePage;

// The widening buffer grows with the text, so a string literal of any length
// is widened in full.
std::vector<std::uint16_t> gWide(16384);

// Bytes of a field (TYPE or NAME) starting at `field`, bounded by `limit`.
std::uint32_t FieldSize(const std::uint8_t *field, const std::uint8_t *limit)
{
    if (limit - field >= 2 && Res_GetU16(field) == 0xFFFF)
        return 4;
    std::uint32_t n = 0;
    while (field + n + 2 <= limit && Res_GetU16(field + n) != 0)
        n += 2;
    return n + 2;
}

const std::uint8_t *Limit(const std::uint8_t *entry) { return entry + kResEntryMaxHeader; }

// Puts `text` (cut to 99 characters, upper-cased, widened) into the TYPE
// (isType) or NAME field, moving the fields behind it and the trailer.
void SetStringField(std::uint8_t *entry, const char *text, bool isType)
{
    char local[kResEntryMaxName + 1];
    std::uint32_t length = 0;
    while (length < kResEntryMaxName && text[length])
        ++length;
    std::memcpy(local, text, length);
    local[length] = 0;
    Res_UpperCase(local);
    const std::uint16_t *wide = Res_WidenString(local);
    std::uint32_t fieldSize = 2 * (length + 1);

    std::uint32_t oldHeader = ResEntry_GetHeaderSize(entry);
    std::uint8_t *typeField = entry + 8;
    std::uint32_t typeSize = FieldSize(typeField, Limit(entry));
    std::uint8_t *nameField = typeField + typeSize;
    std::uint32_t nameSize = FieldSize(nameField, Limit(entry));
    std::uint32_t newType = isType ? fieldSize : typeSize;
    std::uint32_t newName = isType ? nameSize : fieldSize;
    std::uint32_t sum = 8 + newType + newName + kTrailerSize;
    bool pad = sum % 4 != 0;
    std::uint32_t newHeader = sum + (pad ? 2 : 0);

    std::memmove(entry + newHeader - kTrailerSize, entry + oldHeader - kTrailerSize, kTrailerSize);
    if (isType)
        std::memmove(entry + 8 + newType, nameField, nameSize);
    std::uint8_t *place = isType ? typeField : entry + 8 + newType;
    for (std::uint32_t i = 0; i <= length; ++i)
        Res_PutU16(place + 2 * i, wide[i]);
    if (pad)
        Res_PutU16(entry + newHeader - 18, 0);
    ResEntry_SetHeaderSize(entry, newHeader);
}

std::uint8_t *Trailer(std::uint8_t *entry, std::uint32_t back) { return entry + ResEntry_GetHeaderSize(entry) - back; }
const std::uint8_t *Trailer(const std::uint8_t *entry, std::uint32_t back)
{
    return entry + ResEntry_GetHeaderSize(entry) - back;
}

}  // namespace

void ResEntry_Init(std::uint8_t *entry)
{
    std::memset(entry, 0, 32);
    Res_PutU32(entry + 4, 32);
    Res_PutU16(entry + 8, 0xFFFF);
    Res_PutU16(entry + 12, 0xFFFF);
}

std::uint32_t ResEntry_GetDataSize(const std::uint8_t *entry) { return Res_GetU32(entry); }
void ResEntry_SetDataSize(std::uint8_t *entry, std::uint32_t size) { Res_PutU32(entry, size); }
std::uint32_t ResEntry_GetHeaderSize(const std::uint8_t *entry) { return Res_GetU32(entry + 4); }
void ResEntry_SetHeaderSize(std::uint8_t *entry, std::uint32_t size) { Res_PutU32(entry + 4, size); }

bool ResEntry_IsTypeOrdinal(const std::uint8_t *entry) { return Res_GetU16(entry + 8) == 0xFFFF; }
std::int16_t ResEntry_GetTypeOrdinal(const std::uint8_t *entry) { return std::int16_t(Res_GetU16(entry + 10)); }
void ResEntry_SetTypeOrdinal(std::uint8_t *entry, std::uint16_t ordinal)
{
    Res_PutU16(entry + 8, 0xFFFF);
    Res_PutU16(entry + 10, ordinal);
}
void ResEntry_SetTypeString(std::uint8_t *entry, const char *text) { SetStringField(entry, text, true); }

std::uint8_t *ResEntry_GetTypeField(std::uint8_t *entry) { return entry + 8; }
const std::uint8_t *ResEntry_GetTypeField(const std::uint8_t *entry) { return entry + 8; }
std::uint8_t *ResEntry_GetNameField(std::uint8_t *entry) { return entry + 8 + FieldSize(entry + 8, Limit(entry)); }
const std::uint8_t *ResEntry_GetNameField(const std::uint8_t *entry)
{
    return entry + 8 + FieldSize(entry + 8, Limit(entry));
}

bool ResEntry_IsNameOrdinal(const std::uint8_t *entry) { return Res_GetU16(ResEntry_GetNameField(entry)) == 0xFFFF; }
std::int16_t ResEntry_GetNameOrdinal(const std::uint8_t *entry)
{
    return std::int16_t(Res_GetU16(ResEntry_GetNameField(entry) + 2));
}
void ResEntry_SetNameOrdinal(std::uint8_t *entry, std::int16_t ordinal)
{
    std::uint8_t *name = ResEntry_GetNameField(entry);
    Res_PutU16(name, 0xFFFF);
    Res_PutU16(name + 2, std::uint16_t(ordinal));
}
void ResEntry_SetNameString(std::uint8_t *entry, const char *text) { SetStringField(entry, text, false); }

std::uint32_t ResEntry_GetDataVersion(const std::uint8_t *entry) { return Res_GetU32(Trailer(entry, 16)); }
void ResEntry_SetDataVersion(std::uint8_t *entry, std::uint32_t value) { Res_PutU32(Trailer(entry, 16), value); }
std::int16_t ResEntry_GetMemoryFlags(const std::uint8_t *entry) { return std::int16_t(Res_GetU16(Trailer(entry, 12))); }
void ResEntry_SetMemoryFlags(std::uint8_t *entry, std::uint16_t value) { Res_PutU16(Trailer(entry, 12), value); }
std::int16_t ResEntry_GetLanguageId(const std::uint8_t *entry) { return std::int16_t(Res_GetU16(Trailer(entry, 10))); }
void ResEntry_SetLanguageId(std::uint8_t *entry, std::uint16_t value) { Res_PutU16(Trailer(entry, 10), value); }
std::uint32_t ResEntry_GetVersion(const std::uint8_t *entry) { return Res_GetU32(Trailer(entry, 8)); }
void ResEntry_SetVersion(std::uint8_t *entry, std::uint32_t value) { Res_PutU32(Trailer(entry, 8), value); }
std::uint32_t ResEntry_GetCharacteristics(const std::uint8_t *entry) { return Res_GetU32(Trailer(entry, 4)); }
void ResEntry_SetCharacteristics(std::uint8_t *entry, std::uint32_t value) { Res_PutU32(Trailer(entry, 4), value); }

void ResEntry_CopyTrailer(const std::uint8_t *from, std::uint8_t *to)
{
    std::memmove(Trailer(to, 16), Trailer(from, 16), kTrailerSize);
}

void Res_UpperCase(char *text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = char(*text - 'a' + 'A');
}

void Res_CopyWideString(std::uint16_t *to, const std::uint16_t *from)
{
    while ((*to++ = *from++) != 0) {}
}

std::int16_t Res_WideStringLength(const std::uint16_t *text)
{
    std::int16_t n = 0;
    while (text[n])
        ++n;
    return n;
}

const std::uint16_t *Res_WidenBytes(const char *text, std::uint32_t length)
{
    if (gWide.size() < std::size_t(length) + 1)
        gWide.resize(std::size_t(length) + 1);
    for (std::uint32_t i = 0; i < length; ++i)
        gWide[i] = static_cast<std::uint8_t>(text[i]);
    gWide[length] = 0;
    gCodePage.lastUsed = gCodePage.current;
    return gWide.data();
}

const std::uint16_t *Res_WidenString(const char *text)
{
    return Res_WidenBytes(text, static_cast<std::uint32_t>(std::strlen(text)));
}

std::int32_t Res_LittleEndianShort(std::int16_t value) { return value; }
std::uint32_t Res_LittleEndianLong(std::uint32_t value) { return value; }

void Res_InitCodePage()
{
    if (!gCodePage.initialised) {
        gCodePage.current = 0;
        gCodePage.lastUsed = 0;
    }
    gCodePage.initialised = true;
    gCodePage.reset = false;
}

void Res_ResetCodePage()
{
    if (gCodePage.initialised && !gCodePage.reset) {
        gCodePage.current = 0;
        gCodePage.lastUsed = 0;
        gCodePage.reset = true;
        gCodePage.initialised = false;
    }
}

std::uint32_t Res_GetCodePage() { return gCodePage.current; }
