/*
 * Parses linker commands from command files and from directive text into the link settings, export
 * lists and library lists. One loop finds each keyword and passes its table index to a handler,
 * which reads the keyword's own values from the same reader. The reader has a single token buffer
 * that the next read overwrites, so a name needed across two reads is copied first. The directive
 * flag changes what starts a command and how unknown text is reported. Settings take effect in
 * reading order, so a later keyword can override an earlier one.
 */
#include "BackEnd/x86/Linker/LinkCmd.h"
#include "BackEnd/x86/Linker/LinkDef.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BackEnd/x86/Linker/LinkAll.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "Src/Library/PluginOS.h"

// Held apart from gLinkSettings and reset by its own function; only MAX_ERROR_COUNT and
// SHOW_MESSAGE_NUMBER write it here.
LinkCmdMessageOptions gLinkCmdMessageOptions;

namespace {

// The position in this table is the case number in standard_handle_key: ENTRY is entry 3 and is
// handled by case 3. A keyword inserted in the middle shifts all the cases after it, so add new
// ones at the end.
const char *const kKeywords[] = {
    "OUT",
    "SUBSYSTEM",
    "DLL",
    "ENTRY",
    "LIST_EXPORTS",
    "LIST_EXPORTS_AND_ADD",
    "NO_PRAGMA_EXPORTS",
    "NOENTRY",
    "COMPACT_IMPORT_LIB",
    "DONT_COMPACT_IMPORT_LIB",
    "FILE_ALIGNMENT",
    "LINKORDER",
    "SECTION_ALIGNMENT",
    "NO_IMPORT_LIB",
    "CREATE_IMPORT_LIB",
    "WDM_DRIVER",
    "UNIPROCESSOR",
    "REMOVABLE_RUN_FROM_SWAP",
    "NET_RUN_FROM_SWAP",
    "SECTION_CHARACTERISTICS",
    "CALCULATE_CHECKSUM",
    "DONT_CALCULATE_CHECKSUM",
    "DONT_LINK",
    "USE_DEFAULT_LIBS",
    "ADD_DEFAULT_LIBS_TO_PROJECT",
    "ZERO_INIT_BSS",
    "EXPORT",
    "INCLUDE",
    "DEFAULTLIB",
    "NODEFAULTLIB",
    "MERGE",
    "LINK_FOR_SPEED",
    "LINK_FOR_SIZE",
    "MEMORY_CACHE",
    "COMPRESS_CODEVIEW",
    "NO_COMPRESS_CODEVIEW",
    "CODE_FOLDING",
    "CODE_FOLDING_ANY",
    "MAX_ERROR_COUNT",
    "SHOW_MESSAGE_NUMBER",
    "COFF_SYMBOLS",
    "DEBUG",
    "DEBUG_SYMBOLS",
    "DEBUG_TO_FILE",
    "DEBUG_MISC",
    "DEBUG_NO_MISC",
};
// Ties the table to the count given in LinkCmd_CommandKeywords. It catches an added or removed
// name, but not two names that changed places.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 46);

// Ctrl-Z, the old DOS end-of-file mark, is skipped like a blank wherever this string is passed.
constexpr char kCtrlZ[] = "\x1a";
// Link-order files that name each other in a ring stop here.
constexpr int kMaxLinkOrderNesting = 32;
// Counts the list files open inside one another. LinkCmd_Init zeroes it, so a leftover count
// cannot use up the limit in the next link.
int gLinkOrderNesting;
constexpr uint32_t kSymbolClasses = kTokenLetters | kTokenDigits | kTokenWord;

// A token that fits is returned in the reader's own buffer; any other non-null pointer means that
// it did not fit. Null means no token and is not counted as too long.
bool TooLong(TokenReader *reader, const char *token) { return token && token != reader->token; }

// A file name: a quoted string, or non-blank characters up to a comma.
const char *ReadFileName(TokenReader *reader)
{
    const char *token = TokenReader_ReadToken(reader, kTokenNonBlank, nullptr, ",");
    if (TooLong(reader, token)) {
        TokenReader_Error(reader, kLinkMsgStringTooLong, int(kTokenSize));
        return nullptr;
    }
    // Null covers both a missing name and one that was too long. In the second case an error is
    // already out, and the callers then add their own. A valid result lives in the reader's
    // buffer, so it lasts only until the next read.
    return token && token[0] ? token : nullptr;
}

// A symbol, quoted or plain, optionally in parentheses; `extra` widens the
// characters of a plain one.
const char *ReadSymbol(TokenReader *reader, const char *extra = nullptr)
{
    TokenReader_SkipSpace(reader, nullptr, nullptr);
    int c = TokenReader_Peek(reader);
    const char *token;
    if (c == '"' || c == '\'')
        token = TokenReader_ReadToken(reader, kTokenNonBlank, nullptr, nullptr);
    else if (c == '(') {
        TokenReader_Next(reader);
        token = TokenReader_ReadToken(reader, kSymbolClasses, extra, nullptr);
        // The closing parenthesis is taken if it is there; a symbol without one is accepted as
        // well.
        if (token == reader->token && TokenReader_Peek(reader) == ')')
            TokenReader_Next(reader);
    } else
        token = TokenReader_ReadToken(reader, kSymbolClasses, extra, nullptr);
    if (TooLong(reader, token)) {
        TokenReader_Error(reader, kLinkMsgStringTooLong, int(kTokenSize));
        return nullptr;
    }
    return token && token[0] ? token : nullptr;
}

// A number: digits and the letters of hexadecimal, read with strtol base 0;
// the whole token must be used.
bool ReadNumber(TokenReader *reader, uint32_t *value)
{
    const char *token = TokenReader_ReadToken(reader, kTokenDigits, "xXabcdefABCDEF", nullptr);
    if (!token || token != reader->token || !token[0])
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(token, &end, 0);
    // Base 0 makes "0x10" 16 and "010" 8. "1F" fails because the conversion stops at the F, and
    // "x10" fails because it does not start with a digit. On failure the caller's value is left as
    // it was.
    if (*end != 0 || !std::isdigit((unsigned char)token[0]))
        return false;
    *value = uint32_t(v);
    return true;
}

void SkipValueSeparators(TokenReader *reader) { TokenReader_SkipSpace(reader, ",\x1a", nullptr); }

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Rounds up to the next power of two: 3000 gives 4096, and 0 gives 1. The bound in the loop stops
// at 0x80000000, since one more shift would make p zero and the loop endless; larger inputs
// therefore also give 0x80000000.
uint32_t RoundUp(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Without a number the field keeps its earlier value. Zero is taken as 1 without a warning, while
// 3000 is reported and stored as 4096.
void Alignment(TokenReader *reader, uint32_t *field)
{
    uint32_t value = 0;
    if (!ReadNumber(reader, &value)) {
        TokenReader_Error(reader, kLinkMsgExpectedNumber);
        return;
    }
    if (value == 0)
        value = 1;
    if (!IsPowerOfTwo(value)) {
        TokenReader_Warning(reader, kLinkMsgExpectedPowerOfTwo);
        // The settings were rounded before the command file ran; a value
        // from here is rounded the same way.
        value = RoundUp(value);
    }
    *field = value;
}

// Only a dot after the last slash counts, so "core.lib" becomes "core" but "libs.v2/core" stays
// whole. The name is cut in place, so callers pass a copy.
void StripExtension(char *name)
{
    char *dot = std::strrchr(name, '.');
    char *slash = std::strrchr(name, '/');
    if (dot && (!slash || dot > slash))
        *dot = 0;
}

void ListExports(TokenReader *reader, bool add)
{
    const char *name = ReadFileName(reader);
    if (!name) {
        TokenReader_Error(reader, kLinkMsgExpectedFilepath);
        return;
    }
    if (std::strlen(name) > 255)
        TokenReader_Warning(reader, kLinkMsgFilenameTruncated, 255);
    // The precision cuts the name to the 255 characters announced by the warning.
    std::snprintf(gExportListing.listingName, sizeof gExportListing.listingName, "%.255s", name);
    gExportListing.requested = 1;
    if (add)
        gExportListing.addToProject = 1;
}

void DebugToFile(TokenReader *reader)
{
    LinkSettings &s = gLinkSettings;
    // The flags are set before the name is read, so debug output stays on even if the name turns
    // out to be bad.
    s.writeCodeView = s.debugToFile = s.debugMisc = 1;
    TokenReader_SkipSpace(reader, kCtrlZ, nullptr);
    int c = TokenReader_Peek(reader);
    // At the end of the text or line, at the next command or at a comment there is no name. The
    // path is then the output path, as it stands at this moment, with the extension .dbg.
    if (c == 0 || c == '\n' || c == '/' || c == '#') {
        char path[kLinkPathSize];
        std::memcpy(path, s.outputPath, sizeof path);
        path[sizeof path - 1] = 0;
        PluginOS_SetFileExtension(path, sizeof path, ".dbg", 0);
        std::memcpy(s.debugPath, path, sizeof path);
        return;
    }
    const char *name = ReadFileName(reader);
    if (!name) {
        TokenReader_Error(reader, kLinkMsgExpectedFilename);
        return;
    }
    // A given name is placed under the output directory of the request. A failed join marks the
    // link as failed here, because Linker_Report is called without the reader.
    if (!Linker_JoinPath(s.debugPath, gLinkerRequest.outputDirectory.path, name)) {
        linkError = 1;
        Linker_Report(2, kLinkMsgInvalidPath, name);
    }
}

void Out(TokenReader *reader)
{
    const char *name = ReadFileName(reader);
    if (!name) {
        TokenReader_Error(reader, kLinkMsgExpectedFilepath);
        return;
    }
    // Only the last path component is compared, ignoring case, so naming the file that is already
    // the output changes nothing and gives no warning.
    const char *current = std::strrchr(gLinkSettings.outputPath, '/');
    current = current ? current + 1 : gLinkSettings.outputPath;
    if (LinkUtil_CompareNoCaseN(PluginOS_GetFileNamePtr(name), current, 0xFFFFFFFFu) == 0)
        return;
    // Success is a warning because the command overrides the name chosen in the settings; only a
    // refused name is an error.
    if (Linker_SetOutputName(name))
        TokenReader_Warning(reader, kLinkMsgChangedOutput);
    else
        TokenReader_Error(reader, kLinkMsgCouldNotChangeOutput);
}

// The values are the subsystem numbers of the PE optional header. An unknown or over-long word
// leaves the current setting alone.
void Subsystem(TokenReader *reader)
{
    static const struct {
        const char *name;
        uint8_t value;
    } kNames[] = {{"CONSOLE", 3}, {"WINDOWS", 2}, {"NATIVE", 1}, {"WINCE", 9}, {"POSIX", 7}, {"UNKNOWN", 0}};
    const char *token = TokenReader_ReadToken(reader, kTokenLetters, nullptr, nullptr);
    if (token == reader->token)
        for (const auto &n : kNames)
            if (LinkUtil_CompareNoCaseN(token, n.name, 0xFFFFFFFFu) == 0) {
                gLinkSettings.subsystem = n.value;
                return;
            }
    TokenReader_Error(reader, kLinkMsgExpectedSubsystem);
}

void Entry(TokenReader *reader)
{
    const char *token = TokenReader_ReadToken(reader, kTokenNonBlank, nullptr, ",");
    // The entry name may have at most 255 characters, a limit checked apart from the token size.
    if (TooLong(reader, token) || (token && std::strlen(token) >= 256)) {
        TokenReader_Error(reader, kLinkMsgStringTooLong, 255);
        return;
    }
    if (!token || !token[0]) {
        TokenReader_Error(reader, kLinkMsgExpectedSymbol);
        return;
    }
    std::snprintf(gLinkSettings.entryName, sizeof gLinkSettings.entryName, "%s", token);
    // The entry symbol is also registered as a reference, just as INCLUDE does with its names.
    LinkSYM_AddReference(token);
}

void SectionCharacteristics(TokenReader *reader)
{
    const char *token = TokenReader_ReadToken(reader, kTokenNonBlank, nullptr, ",=");
    if (!token || token != reader->token || !token[0]) {
        TokenReader_Error(reader, kLinkMsgExpectedSectionName);
        return;
    }
    // The copy is needed because reading the flags reuses the token buffer that holds the section
    // name.
    char name[kTokenSize];
    std::snprintf(name, sizeof name, "%s", token);
    SkipValueSeparators(reader);
    // The equals sign is optional: ".text=0x20" and ".text,0x20" read the same.
    if (TokenReader_Peek(reader) == '=')
        TokenReader_Next(reader);
    uint32_t flags = 0;
    if (!ReadNumber(reader, &flags)) {
        TokenReader_Error(reader, kLinkMsgExpectedSectionFlags);
        return;
    }
    LinkFile_AddSectionFlags(name, flags);
}

void MemoryCache(TokenReader *reader)
{
    uint32_t value = 0;
    if (!ReadNumber(reader, &value))
        TokenReader_Error(reader, kLinkMsgExpectedNumber);
    else
        gLinkSettings.dataCacheSize = value;
    // This runs after a bad number too, with dataCacheSize still at its earlier value.
    Link_ResizeCache();
}

}  // namespace

// The count must match the table; the assertion next to the table checks the same number.
const LinkCmdKeywords LinkCmd_CommandKeywords = {kKeywords, 46};

void LinkCmd_ResetMessageOptions() { gLinkCmdMessageOptions = LinkCmdMessageOptions{}; }

void LinkCmd_Init()
{
    LinkDef_Init();
    gLinkOrderNesting = 0;
}

void LinkCmd_ReadCommandFile(const char *path)
{
    TokenReader reader;
    if (TokenReader_OpenFile(&reader, path) != 0)
        return;
    LinkCmd_ParseCommands(&reader, LinkCmd_CommandKeywords, standard_handle_key, false);
    TokenReader_Close(&reader);
}

// Runs until the reader is at its end. Commands need no line of their own: "/DLL /NOENTRY" is two
// passes of the loop. The handler must consume its keyword's values, since whatever it leaves is
// parsed as the next command.
void LinkCmd_ParseCommands(TokenReader *reader, const LinkCmdKeywords &keywords, LinkCmdHandler handler, bool directive)
{
    Linker_CheckUserBreak();
    for (;;) {
        TokenReader_SkipSpace(reader, ",\x1a\n", "#");
        int c = TokenReader_Peek(reader);
        if (c == 0)
            return;
        // Directive text may also start a keyword with a minus, as in "-export:Foo"; in a command
        // file that is an unknown command.
        if (c != '/' && !(directive && c == '-')) {
            TokenReader_ReadToken(reader, kTokenNonBlank, nullptr, nullptr);
            // Unknown text is an error in a command file, but in directive text it is at most a
            // warning, and only with verbose messages on.
            if (!directive)
                TokenReader_Error(reader, kLinkMsgUnknownCommand);
            else if (gLinkSettings.verboseMessages)
                TokenReader_Warning(reader, kLinkMsgUnknownCommand);
            TokenReader_SkipLine(reader);
            continue;
        }
        TokenReader_Next(reader);
        bool optional = false;
        // The question mark is consumed so that the keyword behind it is looked up as usual.
        if (directive && TokenReader_Peek(reader) == '?') {
            TokenReader_Next(reader);
            optional = true;
        }
        const char *token = TokenReader_ReadToken(reader, kTokenLetters, "_", nullptr);
        if (TooLong(reader, token))
            TokenReader_Warning(reader, kLinkMsgStringTooLong, int(kTokenSize));
        // A slash alone on its line separates commands and does nothing.
        if ((!token || (token == reader->token && !token[0])) &&
            (TokenReader_Peek(reader) == '\n' || !TokenReader_Peek(reader)))
            continue;
        int32_t index = -1;
        for (int32_t i = 0; token && i < keywords.count; i++)
            if (LinkUtil_CompareNoCaseN(reader->token, keywords.names[i], 0xFFFFFFFFu) == 0) {
                index = i;
                break;
            }
        // The rest of the line goes with an unknown keyword, because its values cannot be told
        // apart from further commands.
        if (index < 0) {
            if (!directive && !optional)
                TokenReader_Error(reader, kLinkMsgUnknownCommand);
            else if (gLinkSettings.verboseMessages)
                TokenReader_Warning(reader, kLinkMsgUnknownCommand);
            TokenReader_SkipLine(reader);
            continue;
        }
        // Handlers start directly at the value, so "/OUT:a.exe" and "/OUT a.exe" work alike. A
        // newline is not skipped, which lets handlers with optional values see that none was
        // given.
        TokenReader_SkipSpace(reader, ",\x1a", nullptr);
        if (TokenReader_Peek(reader) == ':')
            TokenReader_Next(reader);
        handler(reader, index);
    }
}

// The index is a position in kKeywords. Most cases just set a field, so repeating a keyword is
// harmless and the last of an opposing pair wins.
void standard_handle_key(TokenReader *reader, int32_t index)
{
    LinkSettings &s = gLinkSettings;
    switch (index) {
    case 0: Out(reader); break;
    case 1: Subsystem(reader); break;
    case 2: s.isDLL = 1; break;
    case 3: Entry(reader); break;
    case 4: ListExports(reader, false); break;
    case 5: ListExports(reader, true); break;
    case 6: s.noPragmaExports = 1; break;
    case 7: s.noEntry = 1; break;
    case 8: s.compactImportLib = 1; break;
    case 9: s.compactImportLib = 0; break;
    case 10: Alignment(reader, &s.fileAlign); break;
    case 11: LinkCmd_ParseLinkOrder(reader, false); break;
    case 12: Alignment(reader, &s.sectionAlign); break;
    case 13: s.makeImportLib = 0; break;
    case 14: s.makeImportLib = 1; break;
    // This and the next three cases set PE header bits, the first in DllCharacteristics and the
    // others in the file header's Characteristics. They are added to what is set already, and no
    // keyword here clears them.
    case 15: s.dllCharacteristics |= 0x2000; break;
    case 16: s.characteristics |= 0x4000; break;
    case 17: s.characteristics |= 0x400; break;
    case 18: s.characteristics |= 0x800; break;
    case 19: SectionCharacteristics(reader); break;
    case 20: s.checksum = 1; break;
    case 21: s.checksum = 0; break;
    case 22: s.importLibOnly = 1; break;
    case 23: s.useDefaultLibs = 1; break;
    case 24: s.addDefaultLibsToProject = 1; break;
    case 25: s.zeroBss = 1; break;
    case 26: LinkCmd_ParseExport(reader, false); break;
    case 27: LinkCmd_ParseIncludes(reader); break;
    case 28: LinkCmd_ParseDefaultLibs(reader); break;
    case 29: LinkCmd_ParseNoDefaultLib(reader); break;
    case 30: LinkCmd_ParseMerge(reader); break;
    case 31: s.fastLink = 1; break;
    case 32: s.fastLink = 0; break;
    case 33: MemoryCache(reader); break;
    case 34: s.compressCodeView = 1; break;
    case 35: s.compressCodeView = 0; break;
    case 36: s.foldCode = 1; break;
    // Implies plain folding. A later CODE_FOLDING does not take foldAny back.
    case 37: s.foldCode = s.foldAny = 1; break;
    case 38: {
        uint32_t value = 0;
        if (ReadNumber(reader, &value))
            gLinkCmdMessageOptions.errorLimit = value;
        else
            TokenReader_Error(reader, kLinkMsgExpectedNumber);
        break;
    }
    case 39: gLinkCmdMessageOptions.showNumbers = 1; break;
    case 40:
        // Bit 0x8 in the PE file header says that local symbols were stripped, which must not be
        // claimed once COFF symbols are written.
        s.characteristics &= ~0x8u;
        s.coffSymbols = 1;
        break;
    case 41: s.writeCodeView = 1; break;
    case 42: s.writeCodeView = s.debugSymbols = 1; break;
    case 43: DebugToFile(reader); break;
    case 44: s.writeCodeView = s.debugMisc = 1; break;
    // Only the misc flag is cleared; CodeView output that an earlier keyword turned on stays on.
    case 45: s.debugMisc = 0; break;
    // Reached only if the keyword table has an entry without a case.
    default: Linker_InternalError(1, 0, __FILE__, "standard_handle_key", __LINE__);
    }
}

// Reads one export: a symbol or "name=symbol", then the qualifiers in fixed order. "Foo=Bar @5
// NONAME" gives export name Foo, internal symbol Bar, ordinal 5 and noName. Nothing is added until
// the whole entry has parsed.
void LinkCmd_ParseExport(TokenReader *reader, bool directive)
{
    char exportName[kTokenSize] = "";
    char internal[kTokenSize] = "";
    bool hasExportName = false;
    const char *first = ReadSymbol(reader);
    if (!first) {
        TokenReader_Error(reader, kLinkMsgExpectedSymbol);
        return;
    }
    std::snprintf(internal, sizeof internal, "%s", first);
    if (TokenReader_Peek(reader) == '=') {
        TokenReader_Next(reader);
        const char *second = ReadSymbol(reader);
        if (!second) {
            TokenReader_Error(reader, kLinkMsgExpectedSymbol);
            return;
        }
        // Until the equals sign shows up, the first name counts as the internal one. Here it moves
        // to the export name and the second symbol takes its place.
        std::snprintf(exportName, sizeof exportName, "%s", internal);
        std::snprintf(internal, sizeof internal, "%s", second);
        hasExportName = true;
    }

    // The qualifiers stay on the line; in directive text they end where the
    // next keyword begins.
    uint32_t ordinal = 0;
    bool hasOrdinal = false, noName = false, isData = false, isPrivate = false;
    // Consumes a token and returns null at the end of the entry. An empty or over-long token comes
    // back as its start in the text, which is not null and matches no qualifier, so it ends in the
    // error below. A slash ends the entry only in directive text; in a command file the next
    // command needs a new line.
    auto peekQualifier = [&]() -> const char * {
        TokenReader_SkipSpace(reader, ",\x1a", "#");
        int c = TokenReader_Peek(reader);
        if (c == 0 || c == '\n' || (directive && (c == '/' || c == '-')))
            return nullptr;
        const char *token = TokenReader_ReadToken(reader, kSymbolClasses, nullptr, nullptr);
        return token == reader->token && token[0] ? token : reader->tokenStart;
    };
    auto is = [&](const char *token, const char *word) {
        return token == reader->token && LinkUtil_CompareNoCaseN(token, word, 0xFFFFFFFFu) == 0;
    };
    const char *q = peekQualifier();
    if (q && q == reader->token && q[0] == '@') {
        char *end = nullptr;
        unsigned long v = std::strtoul(q + 1, &end, 10);
        // The ordinal must be decimal and not zero: "@5" passes, while "@", "@0" and "@5x" are
        // refused.
        if (!std::isdigit((unsigned char)q[1]) || *end || v == 0) {
            TokenReader_Error(reader, kLinkMsgExpectedNumber);
            TokenReader_SkipLine(reader);
            return;
        }
        ordinal = uint32_t(v);
        hasOrdinal = true;
        q = peekQualifier();
        // NONAME is looked for only after an ordinal; without one it is left over and becomes an
        // error.
        if (q && is(q, "NONAME")) {
            noName = true;
            q = peekQualifier();
        }
    }
    // Each test moves on only when it matches, which fixes the order: "DATA PRIVATE" is accepted,
    // but "PRIVATE DATA" leaves DATA over.
    if (q && is(q, "DATA")) {
        isData = true;
        q = peekQualifier();
    }
    if (q && is(q, "PRIVATE")) {
        isPrivate = true;
        q = peekQualifier();
    }
    // A leftover word rejects the whole export, not just the qualifier.
    if (q) {
        TokenReader_Error(reader, kLinkMsgExpectedExportQualifiers);
        TokenReader_SkipLine(reader);
        return;
    }

    // Tested only now so that the reader is already past the entry and the next directive is
    // found.
    if (directive && gLinkSettings.noPragmaExports)
        return;
    // A lone star asks for all symbols to be exported. The qualifiers draw a warning, yet NONAME
    // still carries over into exportAllNoName.
    if (std::strcmp(internal, "*") == 0) {
        if (hasOrdinal || noName || isData || isPrivate || hasExportName)
            TokenReader_Warning(reader, kLinkMsgQualifiersIgnored);
        gLinkSettings.exportAll = 1;
        gLinkSettings.exportAllNoName = noName;
        return;
    }
    const char *name = hasExportName ? exportName : nullptr;
    // In directive text an export without a name of its own gets one derived from the internal
    // symbol; from a command file the name is passed as null.
    if (directive && !name)
        name = LinkSYM_UndecorateExportName(internal);
    ExportEntry *entry = LinkSYM_AddExport(name, internal, ordinal, isData, noName, isPrivate);
    if (directive)
        entry->fromDirective = 1;
}

void LinkCmd_ParseIncludes(TokenReader *reader)
{
    // Read as a file name, not as a symbol, so a decorated name can contain any non-blank
    // character except a comma.
    const char *name = ReadFileName(reader);
    if (!name) {
        TokenReader_Error(reader, kLinkMsgExpectedSymbol);
        return;
    }
    for (;;) {
        // A name that cannot be referenced is only a warning, and the list goes on.
        if (!LinkSYM_AddReference(name))
            TokenReader_Warning(reader, kLinkMsgCouldNotResolve);
        TokenReader_SkipSpace(reader, kCtrlZ, nullptr);
        if (TokenReader_Peek(reader) != ',')
            return;
        TokenReader_Next(reader);
        name = ReadFileName(reader);
        // A comma with nothing after it ends the list without an error.
        if (!name)
            return;
    }
}

void LinkCmd_ParseDefaultLibs(TokenReader *reader)
{
    const char *token = ReadFileName(reader);
    if (!token) {
        TokenReader_Error(reader, kLinkMsgExpectedFilename);
        return;
    }
    for (;;) {
        char name[kTokenSize];
        // The copy is needed because the extension is cut off in place. Without it, "core.lib" and
        // "core" are looked up as the same library.
        std::snprintf(name, sizeof name, "%s", token);
        StripExtension(name);
        // With default libraries off, names are still read so that the reader gets past them, but
        // they are dropped. A NODEFAULTLIB without a name therefore also silences later DEFAULTLIB
        // entries.
        if (gLinkSettings.useDefaultLibs && !LinkFile_FindDefaultLibrary(name))
            LinkFile_AddDefaultLibrary(name, reader->name);
        TokenReader_SkipSpace(reader, kCtrlZ, nullptr);
        if (TokenReader_Peek(reader) != ',')
            return;
        TokenReader_Next(reader);
        token = ReadFileName(reader);
        if (!token)
            return;
    }
}

void LinkCmd_ParseNoDefaultLib(TokenReader *reader)
{
    TokenReader_SkipSpace(reader, kCtrlZ, nullptr);
    int c = TokenReader_Peek(reader);
    // The keyword has two forms. Alone, it empties the list and turns default libraries off; with
    // a name, it records that one library and leaves the setting on.
    const char *token = c == 0 || c == '\n' || c == '/' || c == '#' ? nullptr : ReadFileName(reader);
    if (!token) {
        LinkFile_ClearDefaultLibraries();
        gLinkSettings.useDefaultLibs = 0;
        return;
    }
    char name[kTokenSize];
    std::snprintf(name, sizeof name, "%s", token);
    StripExtension(name);
    LinkFile_AddLibraryEntry(name);
}

void LinkCmd_ParseMerge(TokenReader *reader)
{
    // The dot is allowed as an extra character so that section names such as ".rdata" can be given
    // without quotes.
    const char *first = ReadSymbol(reader, ".");
    if (!first) {
        TokenReader_Error(reader, kLinkMsgExpectedSymbol);
        return;
    }
    char from[kTokenSize];
    // Reading the second name overwrites the token buffer, so the first is copied; the second can
    // be passed on directly.
    std::snprintf(from, sizeof from, "%s", first);
    SkipValueSeparators(reader);
    if (TokenReader_Peek(reader) == '=')
        TokenReader_Next(reader);
    const char *second = ReadSymbol(reader, ".");
    if (!second) {
        TokenReader_Error(reader, kLinkMsgExpectedSymbol);
        return;
    }
    LinkAll_AddMergeRequest(from, second);
}

// Adds symbols in the order they are read. A nested list file is read to its end, while a list in
// a command file ends with its line unless the next line is indented.
void LinkCmd_ParseLinkOrder(TokenReader *reader, bool nested)
{
    for (;;) {
        TokenReader_SkipSpace(reader, ",\x1a", "#");
        int c = TokenReader_Peek(reader);
        if (c == 0)
            return;
        if (c == '\n') {
            TokenReader_Next(reader);
            // The newline is consumed before the look at the next character: a blank or tab there
            // continues the list, anything else returns to the command loop.
            int next = TokenReader_Peek(reader);
            if (nested || next == ' ' || next == '\t')
                continue;
            return;
        }
        if (c == '@') {
            TokenReader_Next(reader);
            const char *name = ReadFileName(reader);
            if (!name) {
                TokenReader_Error(reader, kLinkMsgExpectedFilename);
                continue;
            }
            // Up to 32 list files can be open at once; a 33rd is reported and skipped, and the
            // current list continues.
            if (gLinkOrderNesting >= kMaxLinkOrderNesting) {
                TokenReader_Error(reader, kLinkMsgUnexpectedToken);
                continue;
            }
            // A list file that cannot be opened is reported and skipped.
            uint8_t before = linkError;
            // The error flag saved above is put back if the open fails, so a missing list does not
            // fail the link. Errors found inside a list that did open are kept.
            TokenReader inner;
            if (TokenReader_OpenFile(&inner, name) == 0) {
                gLinkOrderNesting++;
                LinkCmd_ParseLinkOrder(&inner, true);
                gLinkOrderNesting--;
                TokenReader_Close(&inner);
            } else
                linkError = before;
            continue;
        }
        const char *symbol = ReadSymbol(reader);
        // An unreadable entry ends this list. In a nested file only that file is given up, and the
        // outer list carries on after it.
        if (!symbol) {
            TokenReader_ReadToken(reader, kTokenNonBlank, nullptr, nullptr);
            TokenReader_Error(reader, kLinkMsgUnexpectedToken);
            TokenReader_SkipLine(reader);
            return;
        }
        LinkFile_AddLinkOrder(symbol);
    }
}
