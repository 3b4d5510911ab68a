// The top level of resource scripts: the statement loop, the script-level
// statements, string tables, the dispatch by resource type, and the
// resources parsed here in full (user and RCDATA resources, accelerators,
// DLGINCLUDE).
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"

namespace {

// Reads a script from the token stream and writes its resource entries. WinRC_ParseStatements
// builds a header from the script-level values in gScript, sets the name and hands over to
// WinRC_ParseResource, which sets the type and chooses a parser. The parsers here take flags,
// options and body from the shared gRCToken, and must leave the first token after their resource
// current, since the statement loop goes on from there. Strings are only collected on the way;
// they are written at the end of the input, followed by the font directory.
constexpr std::uint16_t kTypeString = 6;
constexpr std::uint16_t kDefaultFlags = 0x30;
constexpr std::uint16_t kDiscardableFlags = 0x1030;
constexpr std::uint32_t kMaxStringUnits = 0xFFFF;

struct StringRecord {
    std::uint16_t id;
    std::string text;
};

// Strings by language (signed order) and id; equal ids keep their order.
struct LanguageNode {
    std::multimap<std::uint16_t, std::string> strings;
};

struct ScriptState {
    // Primary language 9 with sublanguage 1, US English, until a LANGUAGE statement changes it.
    std::uint16_t languageId = 0x409;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    // Filled over the whole script, so that several tables of one language can share a block. The
    // signed key puts language ids from 0x8000 up before the others.
    std::map<std::int16_t, LanguageNode> stringTables;
};
ScriptState gScript;

std::int16_t Tok() { return gRCToken.code; }

// Relies on the keyword codes forming one unbroken range. Keywords are accepted as plain words in
// resource names and unquoted file names.
bool IsKeyword(std::int16_t code) { return code >= kTokFirstKeyword && code <= kTokLastKeyword; }

// A fresh header for one statement, with the script-level trailer values.
void MakeHeader(std::uint8_t *header)
{
    ResEntry_Init(header);
    ResEntry_SetDataVersion(header, 0);
    ResEntry_SetMemoryFlags(header, kDefaultFlags);
    ResEntry_SetLanguageId(header, gScript.languageId);
    ResEntry_SetVersion(header, gScript.version);
    ResEntry_SetCharacteristics(header, gScript.characteristics);
}

// The data must start at offset 0 of the ResData buffer; size 0 writes an empty resource.
std::int16_t WriteFromBuffer(std::uint8_t *header, std::uint32_t size)
{
    ResEntry_SetDataSize(header, size);
    return static_cast<std::int16_t>(ResFile_WriteEntry(header, ResData_Base()));
}

// Drops the return value of WinRC_ParseExpression, which tells a long from a short;
// WinRC_ParseRawData needs it and calls the parser directly.
std::uint32_t Expression()
{
    std::uint32_t value = 0;
    WinRC_ParseExpression(&value);
    return value;
}

// Starts with LANGUAGE current. The sublanguage goes above the low ten bits: LANGUAGE 9, 1 gives
// (1 << 10) | 9 = 0x409. Without the comma, error 116 is reported and the sublanguage is 0.
void ParseLanguage(std::uint16_t *languageId)
{
    WinRC_NextToken();
    std::uint32_t language = Expression();
    std::uint32_t sub = 0;
    if (Tok() == ',') {
        WinRC_NextToken();
        sub = Expression();
    } else {
        WinRC_ReportError(116);
    }
    *languageId = static_cast<std::uint16_t>((sub << 10) | language);
}

// Adds to the strings of the current script language and writes nothing, as a later table may fill
// more of the same block. Repeated ids are kept here and reported by WriteLanguageBlocks.
void ParseStringTable()
{
    std::uint8_t scratch[kResEntryMaxHeader];
    MakeHeader(scratch);
    WinRC_NextToken();
    // The table's own flags and options are read; the blocks do not take them.
    WinRC_ParseMemoryFlags(scratch, kDiscardableFlags);
    WinRC_ParseResourceOptions(scratch);
    if (Tok() != kTokBEGIN)
        WinRC_ReportError(120);
    else
        WinRC_NextToken();
    LanguageNode &node = gScript.stringTables[static_cast<std::int16_t>(gScript.languageId)];
    while (Tok() != kTokEND && Tok() != kTokEnd) {
        std::uint16_t id = static_cast<std::uint16_t>(Expression());
        if (Tok() == ',')
            WinRC_NextToken();
        if (Tok() != kTokString) {
            WinRC_ReportError(120);
            // Steps over the wrong token so that the loop advances, but leaves END and the end of
            // the input for the loop condition to see.
            if (Tok() != kTokEND && Tok() != kTokEnd)
                WinRC_NextToken();
            continue;
        }
        node.strings.emplace(id, gRCToken.text);
        WinRC_NextToken();
    }
    if (Tok() == kTokEnd)
        WinRC_ReportError(102);
    else
        WinRC_NextToken();
}

// Writes one language's strings as blocks of sixteen; false at a failing write.
bool WriteLanguageBlocks(std::int16_t language, LanguageNode &node)
{
    auto &strings = node.strings;
    auto it = strings.begin();
    while (it != strings.end()) {
        // Ids with the same upper 12 bits form a block. Id 100 has base 96, takes slot 4 and
        // belongs to the block named (100 >> 4) + 1 = 7.
        std::uint32_t base = it->first & 0xFFF0u;
        std::uint8_t header[kResEntryMaxHeader];
        ResEntry_Init(header);
        ResEntry_SetTypeOrdinal(header, kTypeString);
        ResEntry_SetNameOrdinal(header, static_cast<std::int16_t>(((it->first >> 4) & 0xFFF) + 1));
        ResEntry_SetDataVersion(header, 0);
        ResEntry_SetMemoryFlags(header, kDiscardableFlags);
        ResEntry_SetLanguageId(header, static_cast<std::uint16_t>(language));
        ResEntry_SetVersion(header, gScript.version);
        ResEntry_SetCharacteristics(header, gScript.characteristics);
        std::uint32_t offset = 0;
        // Each slot is a 16-bit length followed by that many 16-bit characters, with no null. An
        // id without a string still takes a zero length, or the later strings would move to other
        // ids.
        for (std::uint32_t k = 0; k < 16; ++k) {
            for (;;) {
                if (it != strings.end() && it->first == base + k) {
                    std::uint32_t length = static_cast<std::uint32_t>(it->second.size());
                    // The length field has 16 bits, so a longer string is reported and cut to
                    // 65535 characters.
                    if (length > kMaxStringUnits) {
                        RCPrep_SetMessageName(std::to_string(it->first));
                        WinRC_ReportError(106);
                        length = kMaxStringUnits;
                    }
                    const std::uint16_t *wide = Res_WidenBytes(it->second.data(), length);
                    ResData_PutShort(offset, static_cast<std::uint16_t>(length));
                    offset += 2;
                    std::vector<std::uint8_t> bytes(std::size_t(length) * 2);
                    for (std::uint32_t i = 0; i < length; ++i)
                        Res_PutU16(bytes.data() + 2 * i, wide[i]);
                    ResData_Write(offset, bytes.data(), length * 2);
                    offset += length * 2;
                    it = strings.erase(it);
                    break;
                }
                // What lies below the current slot is a repeat. With ids 5, 5, 6 the first 5 fills
                // slot 5; at slot 6 the second 5 is reported and dropped, and the retry writes 6.
                // The first string of an id wins.
                if (it != strings.end() && it->first < base + k) {
                    RCPrep_SetMessageName(std::to_string(it->first));
                    WinRC_ReportError(171);
                    it = strings.erase(it);
                    continue;
                }
                ResData_PutShort(offset, 0);
                offset += 2;
                break;
            }
        }
        // A repeated id of the block's last slot is no new block.
        while (it != strings.end() && it->first < base + 16) {
            RCPrep_SetMessageName(std::to_string(it->first));
            WinRC_ReportError(171);
            it = strings.erase(it);
        }
        ResEntry_SetDataSize(header, offset);
        if (ResFile_WriteEntry(header, ResData_Base()) != 0)
            return false;
    }
    return true;
}

void WriteStringTables()
{
    for (auto &[language, node] : gScript.stringTables)
        if (!WriteLanguageBlocks(language, node))
            break;
    gScript.stringTables.clear();
}

// The file results -39 and -43 lie outside this range, so they are not reported as lack of memory.
bool IsOutOfMemoryResult(std::int16_t result) { return result >= -117 && result <= -108; }

// An inline block or a named file as the data of a resource of the given
// TYPE; the file kinds' parsers read the file.
std::int16_t ParseFileResource(std::uint8_t *header, std::int16_t typeToken, std::uint16_t defaultFlags)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, defaultFlags);
    if (Tok() == kTokBEGIN)
        return WriteFromBuffer(header, WinRC_ParseRawData());
    char name[256];
    WinRC_ReadFileName(name, sizeof name);
    std::string bytes;
    std::int16_t result = 0, osError = 0;
    if (RCPrep_FindDataFile(name, &bytes, &osError))
        result = WinRC_ParseFileResource(header, typeToken, name, bytes, osError);
    else
        WinRC_ReportFileError(name, false);
    // WinRC_ReadFileName stops on the last token of the name, which still has to be passed.
    WinRC_NextToken();
    return result;
}

// Written as these three shorts and a zero short, 8 bytes for each accelerator.
struct AcceleratorEntry {
    std::uint16_t flags;
    std::uint16_t key;
    std::uint16_t id;
};

// Collects the entries before storing them, because the last one must carry the mark 0x80 and is
// known only at the end of the block. VIRTKEY with CONTROL gives flags 0x09, or 0x89 in the last
// entry. Without BEGIN the error is reported and an empty resource is written.
std::int16_t ParseAccelerators(std::uint8_t *header)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, kDefaultFlags);
    WinRC_ParseResourceOptions(header);
    if (Tok() != kTokBEGIN) {
        WinRC_ReportError(120);
        return WriteFromBuffer(header, 0);
    }
    WinRC_NextToken();
    std::vector<AcceleratorEntry> entries;
    while (Tok() != kTokEND && Tok() != kTokEnd) {
        AcceleratorEntry e{0, 0, 0};
        if (Tok() == kTokString) {
            const std::string &s = gRCToken.text;
            if (s.size() == 1) {
                // The signed byte makes characters from 0x80 up sign-extended: 0xE9 becomes
                // 0xFFE9.
                e.key = static_cast<std::uint16_t>(static_cast<std::int8_t>(s[0]));
            } else if (s.size() == 2 && s[0] == '^') {
                unsigned char c = static_cast<unsigned char>(s[1]);
                // Both letter cases give the same control code: ^C is 0x43 - 0x40 = 3 and ^c is
                // 0x63 - 0x60 = 3.
                e.key = static_cast<std::uint16_t>(c < 'a' ? c - 0x40 : c - 0x60);
            } else {
                WinRC_ReportError(120);
            }
            WinRC_NextToken();
        } else {
            e.key = static_cast<std::uint16_t>(Expression());
        }
        if (Tok() == ',')
            WinRC_NextToken();
        e.id = static_cast<std::uint16_t>(Expression());
        if (Tok() == ',') {
            // Options come in any order, and commas between them may be left out, but the first
            // one needs a comma before it. ASCII sets no bit. Another token ends the entry and is
            // left for the next one.
            for (;;) {
                if (Tok() == ',')
                    WinRC_NextToken();
                std::int16_t t = Tok();
                if (t == kTokCONTROL)
                    e.flags |= 0x08;
                else if (t == kTokVIRTKEY)
                    e.flags |= 0x01;
                else if (t == kTokNOINVERT)
                    e.flags |= 0x02;
                else if (t == kTokALT)
                    e.flags |= 0x10;
                else if (t == kTokSHIFT)
                    e.flags |= 0x04;
                else if (t != kTokASCII)
                    break;
                WinRC_NextToken();
            }
        }
        entries.push_back(e);
    }
    if (entries.empty())
        WinRC_ReportError(120);
    else
        entries.back().flags |= 0x80;
    std::uint32_t offset = 0;
    for (const AcceleratorEntry &e : entries) {
        ResData_PutShort(offset, e.flags);
        ResData_PutShort(offset + 2, e.key);
        ResData_PutShort(offset + 4, e.id);
        ResData_PutShort(offset + 6, 0);
        offset += 8;
    }
    if (Tok() != kTokEND)
        WinRC_ReportError(120);
    else
        WinRC_NextToken();
    return WriteFromBuffer(header, offset);
}

// The string itself is the data and no file is opened. Two null bytes are added, so "a.h" takes 5
// bytes.
std::int16_t ParseDlgInclude(std::uint8_t *header)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, kDiscardableFlags);
    if (Tok() != kTokString) {
        WinRC_ReportError(120);
        return 0;
    }
    std::string data = gRCToken.text;
    data.push_back(0);
    data.push_back(0);
    ResEntry_SetDataSize(header, static_cast<std::uint32_t>(data.size()));
    std::int16_t result = static_cast<std::int16_t>(ResFile_WriteEntry(header, data.data()));
    WinRC_NextToken();
    return result;
}

}  // namespace

// Passes over tokens that come from headers, so declarations there are not taken for resource
// statements. The end token is let through wherever it comes from, or the loop would not finish.
std::int16_t WinRC_NextToken()
{
    std::int16_t code;
    do {
        code = RCPrep_GetToken();
    } while (code != kTokEnd && gRCToken.fromHeader);
    return code;
}

// Tests the current token without consuming it. The error depends on what was wanted: 107 for an
// identifier, 116 for a comma, 120 otherwise.
bool WinRC_Expect(std::int16_t token)
{
    if (Tok() == token)
        return true;
    WinRC_ReportError(token == kTokIdentifier ? 107 : token == ',' ? 116 : 120);
    return false;
}

bool WinRC_ExpectNext(std::int16_t token)
{
    WinRC_NextToken();
    return WinRC_Expect(token);
}

// Moves on only after a match; a token that does not match stays current for the caller.
bool WinRC_Accept(std::int16_t token)
{
    if (!WinRC_Expect(token))
        return false;
    WinRC_NextToken();
    return true;
}

// The name is cut to 63 characters and set before error 151 is reported. With fatal, error 1
// follows it.
void WinRC_ReportFileError(const char *name, bool fatal)
{
    std::size_t n = std::strlen(name);
    RCPrep_SetMessageName(std::string(name, n < 63 ? n : 63));
    WinRC_ReportError(151);
    if (fatal)
        WinRC_ReportError(1);
}

// LANGUAGE must be the current token, as ParseLanguage skips it without a test.
std::uint16_t WinRC_ParseLanguageValue()
{
    std::uint16_t value = 0;
    ParseLanguage(&value);
    return value;
}

// Starts from the caller's defaults, and each keyword changes its own bit, so the later of two
// opposites wins. From 0x30, PRELOAD DISCARDABLE FIXED gives 0x70, 0x1070 and then 0x1060. The
// flags are stored even when no keyword is present.
void WinRC_ParseMemoryFlags(std::uint8_t *header, std::uint16_t flags)
{
    for (;;) {
        switch (Tok()) {
        case kTokPRELOAD: flags |= 0x40; break;
        case kTokLOADONCALL: flags &= ~0x40; break;
        case kTokPURE: flags |= 0x20; break;
        case kTokIMPURE: flags &= ~0x20; break;
        case kTokFIXED: flags &= ~0x10; break;
        case kTokMOVEABLE: flags |= 0x10; break;
        case kTokDISCARDABLE: flags |= 0x1000; break;
        default: ResEntry_SetMemoryFlags(header, flags); return;
        }
        WinRC_NextToken();
    }
}

// Changes just the fields that are named; the others keep what the header held, such as the values
// from MakeHeader. After a repeat the last value counts.
void WinRC_ParseResourceOptions(std::uint8_t *header)
{
    for (;;) {
        if (Tok() == kTokLANGUAGE) {
            std::uint16_t language = 0;
            ParseLanguage(&language);
            ResEntry_SetLanguageId(header, language);
        } else if (Tok() == kTokVERSION) {
            WinRC_NextToken();
            ResEntry_SetVersion(header, Expression());
        } else if (Tok() == kTokCHARACTERISTICS) {
            WinRC_NextToken();
            ResEntry_SetCharacteristics(header, Expression());
        } else {
            return;
        }
    }
}

// Stores the block from offset 0 of the ResData buffer and returns its length in bytes. Strings go
// in without a null; a number takes 4 bytes when WinRC_ParseExpression returns true and 2
// otherwise, so a short, a long and "ab" make 2 + 4 + 2 = 8.
std::uint32_t WinRC_ParseRawData()
{
    if (Tok() != kTokBEGIN)
        return 0;
    // On before the next token is read: a string at the block's start looks
    // ahead for another one to join, and must see the line end as ','.
    RCPrep_SetRawData(true);
    WinRC_NextToken();
    std::uint32_t offset = 0;
    for (;;) {
        std::int16_t t = Tok();
        bool ended = false;
        if (t == kTokString) {
            // Refers to the shared token, so text must be used up before the next token is read.
            const std::string &text = gRCToken.text;
            ResData_Write(offset, text.data(), static_cast<std::uint32_t>(text.size()));
            offset += static_cast<std::uint32_t>(text.size());
            WinRC_NextToken();
            ended = Tok() != ',';
        } else if (t == kTokInteger || t == '!' || t == '(' || t == '-' || t == '~' || t == kTokNOT || t == '+') {
            std::uint32_t value = 0;
            if (WinRC_ParseExpression(&value)) {
                ResData_PutLong(offset, Res_LittleEndianLong(value));
                offset += 4;
            } else {
                ResData_PutShort(offset,
                                 static_cast<std::uint16_t>(Res_LittleEndianShort(static_cast<std::int16_t>(value))));
                offset += 2;
            }
            ended = Tok() != ',';
        } else if (t != ',') {
            ended = true;
        }
        if (ended)
            break;
        WinRC_NextToken();
    }
    // Switched off before END is passed, so that the token after the block is read in normal mode.
    RCPrep_SetRawData(false);
    if (Tok() == kTokEND)
        WinRC_NextToken();
    else
        WinRC_ReportError(120);
    return offset;
}

std::int16_t WinRC_ParseUserResource(std::uint8_t *header)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, kDefaultFlags);
    WinRC_ParseResourceOptions(header);
    if (Tok() == kTokBEGIN)
        return WriteFromBuffer(header, WinRC_ParseRawData());
    char name[256];
    WinRC_ReadFileName(name, sizeof name);
    std::string bytes;
    std::int16_t result = -43, osError = 0;  // file not found
    if (RCPrep_FindDataFile(name, &bytes, &osError))
        result = WinRC_ParseHTML(header, name, bytes, osError);
    else
        WinRC_ReportFileError(name, false);
    WinRC_NextToken();
    return result;
}

// A quoted name is one token; an unquoted one is joined from words, numbers and single characters
// up to the line end. The last token used stays current. The result is cut to size - 1 characters,
// so size must be at least 1 or the subtraction would wrap.
void WinRC_ReadFileName(char *buffer, std::uint32_t size)
{
    std::string name;
    if (Tok() == kTokString) {
        name = gRCToken.text;
    } else {
        for (;;) {
            std::int16_t t = Tok();
            if (t == kTokIdentifier || IsKeyword(t)) {
                name += gRCToken.text;
            } else if (t >= 32 && t <= 255) {
                name += char(t);
            } else if (t == kTokInteger) {
                name += std::to_string(static_cast<std::int32_t>(gRCToken.value));
            } else {
                WinRC_ReportError(105);
                break;
            }
            // The line end is tested before reading on, since the next token would belong to the
            // following line.
            if (name.size() >= size - 1 || RCPrep_AtLineEnd())
                break;
            WinRC_NextToken();
        }
    }
    if (name.size() > size - 1)
        name.resize(size - 1);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
}

// The type is set before the parser runs, because the parsers write the entry themselves. An
// unknown type is reported and its token stays current, so the statement loop resumes there.
std::int16_t WinRC_ParseResource(std::uint8_t *header)
{
    std::int16_t type = WinRC_NextToken();
    switch (type) {
    case kTokACCELERATORS: ResEntry_SetTypeOrdinal(header, 9); return ParseAccelerators(header);
    case kTokBITMAP: ResEntry_SetTypeOrdinal(header, 2); return ParseFileResource(header, type, kDefaultFlags);
    // This and the icon type 14 are the group types; ParseImageGroup gives the single images 1 and
    // 3.
    case kTokCURSOR: ResEntry_SetTypeOrdinal(header, 12); return ParseFileResource(header, type, kDefaultFlags);
    case kTokDIALOG: ResEntry_SetTypeOrdinal(header, 5); return WinRC_ParseDialog(header);
    case kTokDIALOGEX: ResEntry_SetTypeOrdinal(header, 5); return WinRC_ParseDialogEx(header);
    // The discardable default lasts for inline data; for a file WinRC_ParseFont sets 0x1010
    // instead.
    case kTokFONT: ResEntry_SetTypeOrdinal(header, 8); return ParseFileResource(header, type, kDiscardableFlags);
    case kTokICON: ResEntry_SetTypeOrdinal(header, 14); return ParseFileResource(header, type, kDefaultFlags);
    case kTokMENU: ResEntry_SetTypeOrdinal(header, 4); return WinRC_ParseMenu(header);
    case kTokMENUEX: ResEntry_SetTypeOrdinal(header, 4); return WinRC_ParseMenuEx(header);
    case kTokMESSAGETABLE: ResEntry_SetTypeOrdinal(header, 11); return ParseFileResource(header, type, kDefaultFlags);
    case kTokRCDATA: ResEntry_SetTypeOrdinal(header, 10); return WinRC_ParseUserResource(header);
    case kTokTOOLBAR: ResEntry_SetTypeOrdinal(header, 241); return WinRC_ParseToolbar(header);
    case kTokVERSIONINFO: ResEntry_SetTypeOrdinal(header, 16); return WinRC_ParseVersionInfo(header);
    case kTokHTML: ResEntry_SetTypeOrdinal(header, 23); return ParseFileResource(header, type, kDefaultFlags);
    case kTokDLGINIT: ResEntry_SetTypeOrdinal(header, 240); return WinRC_ParseUserResource(header);
    case kTokDLGINCLUDE: ResEntry_SetTypeOrdinal(header, 17); return ParseDlgInclude(header);
    // A number is handled as user data even if it equals a known type: 2 does not lead to the
    // bitmap parser.
    case kTokInteger:
        ResEntry_SetTypeOrdinal(header, static_cast<std::uint16_t>(gRCToken.value));
        return WinRC_ParseUserResource(header);
    case kTokIdentifier: ResEntry_SetTypeString(header, gRCToken.text.c_str()); return WinRC_ParseUserResource(header);
    default: WinRC_ReportError(120); return 0;
    }
}

void WinRC_ParseStatements()
{
    gScript = ScriptState{};
    std::int16_t result = 0;
    WinRC_NextToken();
    while (Tok() != kTokEnd) {
        std::uint8_t header[kResEntryMaxHeader];
        // Built anew for each statement, so LANGUAGE, VERSION and CHARACTERISTICS statements
        // affect the resources after them and not those before.
        MakeHeader(header);
        std::int16_t t = Tok();
        if (t == kTokRCINCLUDE) {
            WinRC_NextToken();
            char name[256];
            WinRC_ReadFileName(name, sizeof name);
            // The file is pushed before the next token is asked for, so that reading goes on
            // inside it.
            RCPrep_PushFile(name, true);
            WinRC_NextToken();
        } else if (t == kTokLANGUAGE) {
            ParseLanguage(&gScript.languageId);
        } else if (t == kTokCHARACTERISTICS) {
            WinRC_NextToken();
            gScript.characteristics = Expression();
        } else if (t == kTokVERSION) {
            WinRC_NextToken();
            gScript.version = Expression();
        } else if (t == kTokSTRINGTABLE) {
            ParseStringTable();
        } else if (t == kTokInteger) {
            ResEntry_SetNameOrdinal(header, static_cast<std::int16_t>(gRCToken.value & 0xFFFF));
            result = WinRC_ParseResource(header);
        } else if (t == kTokIdentifier || IsKeyword(t)) {
            ResEntry_SetNameString(header, gRCToken.text.c_str());
            result = WinRC_ParseResource(header);
        } else {
            WinRC_ReportError(120);
            WinRC_NextToken();
        }
        if (IsOutOfMemoryResult(result))
            WinRC_ReportError(2);
    }
    // result comes from the last resource parsed; if it is not 0, neither the strings nor the font
    // directory are written.
    if (result == 0) {
        std::uint16_t language = gScript.languageId;
        WriteStringTables();
        gScript.languageId = language;
        result = WinRC_WriteFontDirectory();
        if (IsOutOfMemoryResult(result))
            WinRC_ReportError(2);
    }
    gScript.stringTables.clear();
}
