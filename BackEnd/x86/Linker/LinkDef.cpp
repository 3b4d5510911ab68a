/*
 * Reads module-definition text into gLinkSettings, the output sections' access bits and the export
 * list, and can write the export list back out in the same syntax. LinkDef_ReadDefText takes a
 * keyword from LinkDef_NextToken and hands the reader to a statement handler; a handler whose
 * statement has an open end reads one token too far and unreads it, so that the main loop sees the
 * next keyword. Syntax errors go through the reader and parsing carries on, so one pass can report
 * several. When a definition file is missing, LinkDef_ReadDefFile records a listing request in
 * gExportListing, which LinkDef_WriteExportListing and then LinkDef_AddListingToProject, in that
 * order, carry out.
 */
#include "BackEnd/x86/Linker/LinkDef.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

// Shared by the listing steps: reading a missing file fills in the request and the name, writing
// sets the written flag and path, and adding to the project relies on both.
ExportListingRequest gExportListing;

namespace {

// The order must match kKeywords, because LookUp casts an array index straight to this type: index
// 3 is "STACKSIZE" and so kStackSize. kNone comes last and doubles as the number of keywords, so a
// new keyword goes before it and at the same place in the array.
enum Keyword { kName, kLibrary, kDescription, kStackSize, kSections, kSegments, kExports, kVersion, kDelayLoad, kNone };
const char *const kKeywords[] = {"NAME",     "LIBRARY", "DESCRIPTION", "STACKSIZE", "SECTIONS",
                                 "SEGMENTS", "EXPORTS", "VERSION",     "DELAYLOAD"};

struct Attribute {
    const char *name;
    uint32_t bit;
};
// The bits are the PE section access flags, all within the top four bits of the characteristics
// word; SectionsStatement's mask depends on that.
const Attribute kAttributes[] = {
    {"EXECUTE", 0x20000000}, {"READ", 0x40000000}, {"SHARED", 0x10000000}, {"WRITE", 0x80000000}};

bool NoCaseEqual(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::toupper((unsigned char)*a) != std::toupper((unsigned char)*b))
            return false;
    // The loop ends at the shorter string's terminator, so this is true only when both end
    // together: "READ" against "READONLY" compares 0 with 'O' and fails.
    return *a == *b;
}

Keyword LookUp(const TokenReader *reader)
{
    // Quoting turns a keyword into plain text, which lets a section or an export be called "NAME"
    // without ending the list it stands in.
    if (reader->quoted)
        return kNone;
    for (int k = 0; k < kNone; k++)
        if (NoCaseEqual(reader->token, kKeywords[k]))
            return Keyword(k);
    return kNone;
}

const Attribute *LookUpAttribute(const TokenReader *reader)
{
    if (reader->quoted)
        return nullptr;
    for (const Attribute &a : kAttributes)
        if (NoCaseEqual(reader->token, a.name))
            return &a;
    return nullptr;
}

// Must list the same characters as the delimiter string that LinkDef_NextToken passes to
// TokenReader_ReadToken.
bool IsSeparator(int c) { return c == ',' || c == '=' || c == ':'; }

// A number as C writes it. A malformed one is an error and the previous
// value stays: storing the digits read before the bad character would turn
// "64k" into a 64-byte stack.
bool ParseNumber(const char *text, uint32_t *value)
{
    // strtoul would accept leading blanks and a sign, and would turn "-1" into a huge value;
    // requiring a digit first rules these out.
    if (!std::isdigit((unsigned char)text[0]))
        return false;
    char *end = nullptr;
    // strtoul reports overflow only through errno and does not clear it on success, so a stale
    // value would reject a good number.
    errno = 0;
    // Base 0 follows the C prefixes: "0x1000" gives 4096 and "010" gives 8.
    unsigned long v = std::strtoul(text, &end, 0);
    if (*end || errno)
        return false;
    *value = uint32_t(v);
    return true;
}

// Reads a number token; on failure reports error 96, passes over the rest of
// the line and leaves `value` as it was.
bool ReadNumber(TokenReader *reader, uint32_t *value)
{
    uint32_t v = 0;
    if (!LinkDef_NextToken(reader) || IsSeparator(reader->token[0]) || !ParseNumber(reader->token, &v)) {
        TokenReader_Error(reader, kLinkMsgExpectedNumber);
        TokenReader_SkipLine(reader);
        return false;
    }
    *value = v;
    return true;
}

// Consumes one token that must be the unquoted character c. On failure the rest of the line is
// gone, so the caller just returns.
bool Expect(TokenReader *reader, char c)
{
    if (LinkDef_NextToken(reader) && reader->token[0] == c && !reader->token[1] && !reader->quoted)
        return true;
    TokenReader_Error(reader, 110, c);
    TokenReader_SkipLine(reader);
    return false;
}

bool IsToken(const TokenReader *reader, char c)
{
    return !reader->quoted && reader->token[0] == c && !reader->token[1];
}

void NameStatement(TokenReader *reader, bool library)
{
    // Set before the name is read, because the default extension chosen below depends on it:
    // "LIBRARY foo" becomes foo.dll, "NAME foo" becomes foo.exe unless the output is already a
    // DLL.
    if (library)
        gLinkSettings.isDLL = 1;
    if (!LinkDef_NextToken(reader) || (IsSeparator(reader->token[0]) && !reader->quoted) || LookUp(reader) != kNone) {
        TokenReader_Error(reader, kLinkMsgExpectedFilepath);
        // At the end of the text the token is empty and there is nothing to give back. Otherwise
        // the token may be the keyword of the next statement, which the main loop still has to
        // see.
        if (reader->token[0])
            TokenReader_Unread(reader);
        return;
    }
    std::string name = reader->token;
    // Only the file name part is searched, so a dot in a directory name does not count as an
    // extension.
    if (!std::strchr(PluginOS_GetFileNamePtr(name.c_str()), '.'))
        name += gLinkSettings.isDLL ? ".dll" : ".exe";
    // Directories and case are ignored in the comparison: "NAME FOO" with an output path ending in
    // foo.exe changes nothing and gives no warning.
    const char *current = PluginOS_GetFileNamePtr(gLinkSettings.outputPath);
    if (!NoCaseEqual(PluginOS_GetFileNamePtr(name.c_str()), current)) {
        // An import-library project names the DLL its library refers to:
        // no warning, the name is what was asked for.
        if (!gLinkSettings.importLibOnly)
            TokenReader_Warning(reader, kLinkMsgChangedOutput);
        if (!Linker_SetOutputName(name.c_str()))
            TokenReader_Error(reader, kLinkMsgCouldNotChangeOutput);
    }
    if (!LinkDef_NextToken(reader))
        return;
    // BASE is optional; any other token belongs to the next statement.
    if (reader->quoted || !NoCaseEqual(reader->token, "BASE")) {
        TokenReader_Unread(reader);
        return;
    }
    if (!Expect(reader, '='))
        return;
    ReadNumber(reader, &gLinkSettings.imageBase);
}

// Takes a reserve size and, after a comma, an optional commit size: "STACKSIZE 0x100000,0x1000"
// sets 1048576 and 4096. Without the comma the commit size keeps its value.
void StackSizeStatement(TokenReader *reader)
{
    if (!ReadNumber(reader, &gLinkSettings.stackReserve))
        return;
    if (!LinkDef_NextToken(reader))
        return;
    if (!IsToken(reader, ',')) {
        TokenReader_Unread(reader);
        return;
    }
    ReadNumber(reader, &gLinkSettings.stackCommit);
}

// Reads section names, each followed by its attributes, until a keyword or the end of the text.
// The inner loop stops at the first token that is not an attribute, and haveToken carries that
// token over as the next section name, so it is not read twice.
void SectionsStatement(TokenReader *reader)
{
    bool haveToken = LinkDef_NextToken(reader);
    while (haveToken) {
        if (LookUp(reader) != kNone) {
            TokenReader_Unread(reader);
            return;
        }
        OutputSection *section = LinkFile_GetOutputSection(reader->token);
        uint32_t bits = 0;
        bool any = false;
        haveToken = false;
        while (LinkDef_NextToken(reader)) {
            const Attribute *a = LookUpAttribute(reader);
            if (!a) {
                haveToken = true;
                // A section without attributes may be followed by a keyword or a quoted name; a
                // plain word in that place is taken for a misspelt attribute and reported.
                if (!reader->quoted && !any && LookUp(reader) == kNone)
                    TokenReader_Error(reader, kLinkMsgUnexpectedToken);
                break;
            }
            bits |= a->bit;
            any = true;
        }
        // The listed attributes replace the section's access bits rather than add to them, while
        // the lower 28 bits stay. "READ WRITE" gives 0xC0000000 on top, whatever was there before.
        section->characteristics = (section->characteristics & 0x0FFFFFFF) | bits;
    }
}

// Accepts an underscore, at least one character, '@' and then digits only. "_f@8" is the shortest
// form that passes; "_@8" fails for want of a name.
bool IsStdcallName(const std::string &name)
{
    size_t at = name.rfind('@');
    if (name.size() < 4 || name[0] != '_' || at == std::string::npos || at < 2 || at + 1 == name.size())
        return false;
    for (size_t i = at + 1; i < name.size(); i++)
        if (!std::isdigit((unsigned char)name[i]))
            return false;
    return true;
}

// Each entry is a name, then optionally "= internal", "@ordinal", NONAME, DATA and PRIVATE, tested
// in that order. Throughout, haveToken says whether the reader holds a token not yet used;
// whatever matches no qualifier becomes the next entry's name.
void ExportsStatement(TokenReader *reader)
{
    bool haveToken = LinkDef_NextToken(reader);
    while (haveToken) {
        if (LookUp(reader) != kNone) {
            TokenReader_Unread(reader);
            return;
        }
        // Copied, because the next read overwrites the reader's token buffer.
        std::string exportName = reader->token;
        std::string internalName = exportName;
        uint32_t ordinal = 0;
        bool haveOrdinal = false, noName = false, isData = false, isPrivate = false, skipped = false;
        bool renamed = false;
        haveToken = LinkDef_NextToken(reader);
        if (haveToken && IsToken(reader, '=')) {
            if (!LinkDef_NextToken(reader) || (IsSeparator(reader->token[0]) && !reader->quoted)) {
                TokenReader_Error(reader, kLinkMsgExpectedSymbol);
                TokenReader_SkipLine(reader);
                skipped = true;
                haveToken = false;
            } else {
                internalName = reader->token;
                // Recorded separately because comparing the names is not enough: "_foo@8 = _foo@8"
                // has equal names, yet asks explicitly for the decorated export name.
                renamed = true;
                haveToken = LinkDef_NextToken(reader);
            }
        }
        if (!skipped && haveToken && !reader->quoted && reader->token[0] == '@') {
            haveOrdinal = true;
            uint32_t v = 0;
            bool ok;
            // The number may be attached, as in "@5", or be a token of its own, as in "@ 5".
            if (reader->token[1])
                ok = ParseNumber(reader->token + 1, &v);
            else
                ok = LinkDef_NextToken(reader) && !reader->quoted && ParseNumber(reader->token, &v);
            if (!ok) {
                TokenReader_Error(reader, kLinkMsgExpectedNumber);
                TokenReader_SkipLine(reader);
                skipped = true;
                haveToken = false;
            } else {
                ordinal = v & 0xFFFF;
                haveToken = LinkDef_NextToken(reader);
            }
        }
        if (!skipped && haveToken && !reader->quoted && NoCaseEqual(reader->token, "NONAME")) {
            noName = true;
            haveToken = LinkDef_NextToken(reader);
        }
        if (!skipped && haveToken && !reader->quoted && NoCaseEqual(reader->token, "DATA")) {
            isData = true;
            haveToken = LinkDef_NextToken(reader);
        }
        if (!skipped && haveToken && !reader->quoted && NoCaseEqual(reader->token, "PRIVATE")) {
            isPrivate = true;
            haveToken = LinkDef_NextToken(reader);
        }
        // The error paths have passed over the line and hold no token. Fetching one here keeps the
        // list going with the following line instead of ending it.
        if (skipped)
            haveToken = LinkDef_NextToken(reader);
        // "*" adds no entry; it turns on export of everything, and of the qualifiers only NONAME
        // has a meaning for it.
        if (exportName == "*") {
            if (haveOrdinal || isData || isPrivate || internalName != "*")
                TokenReader_Warning(reader, kLinkMsgQualifiersIgnored);
            gLinkSettings.exportAll = 1;
            gLinkSettings.exportAllNoName = noName ? 1 : 0;
        } else if (!renamed && IsStdcallName(exportName)) {
            // "_name@N" alone is the decorated symbol, exported (and
            // imported) by its plain name.
            std::string plain = exportName.substr(1, exportName.rfind('@') - 1);
            ExportEntry *e = LinkSYM_AddExport(plain.c_str(), exportName.c_str(), ordinal, isData, noName, isPrivate);
            e->decorated = 1;
        } else
            LinkSYM_AddExport(exportName.c_str(), internalName.c_str(), ordinal, isData, noName, isPrivate);
    }
}

// Reads decimal digits and leaves p at the first other character, where the caller looks for the
// '.'. The limit is 32767, tested after each digit, so v cannot overflow however long the digit
// string is.
bool ParseShort(const char *&p, uint16_t *value)
{
    if (!std::isdigit((unsigned char)*p))
        return false;
    long v = 0;
    while (std::isdigit((unsigned char)*p)) {
        v = v * 10 + (*p++ - '0');
        if (v > 0x7FFF)
            return false;
    }
    *value = uint16_t(v);
    return true;
}

void VersionStatement(TokenReader *reader)
{
    // Cleared first, so "VERSION 4" means 4.0 whatever was set earlier. With "4.x" the error is
    // reported but major 4 is kept, with minor 0.
    gLinkSettings.imageMajor = gLinkSettings.imageMinor = 0;
    if (!LinkDef_NextToken(reader)) {
        TokenReader_Error(reader, 113);
        return;
    }
    const char *p = reader->token;
    uint16_t major = 0, minor = 0;
    bool ok = ParseShort(p, &major);
    if (ok)
        gLinkSettings.imageMajor = major;
    if (ok && *p == '.') {
        p++;
        ok = ParseShort(p, &minor);
        if (ok)
            gLinkSettings.imageMinor = minor;
    }
    if (!ok) {
        TokenReader_Error(reader, 113);
        TokenReader_SkipLine(reader);
    }
}

}  // namespace

// Clears the request and written flags, so a listing asked for in one link does not carry over
// into the next.
void LinkDef_Init() { std::memset(&gExportListing, 0, sizeof gExportListing); }

// Skips blanks and ';' comments, then leaves one token in reader->token: a single separator
// character, or text up to a blank or separator. False means there are no more tokens.
bool LinkDef_NextToken(TokenReader *reader)
{
    for (;;) {
        int c = TokenReader_Peek(reader);
        if (c == 0) {
            // NameStatement tests for this empty token to tell the end of the text from a token it
            // should unread.
            reader->token[0] = 0;
            reader->tokenLength = 0;
            return false;
        }
        if (c == ';') {
            // Stops at the newline without consuming it; the next round skips it as a blank.
            while (TokenReader_Peek(reader) && TokenReader_Peek(reader) != '\n')
                TokenReader_Next(reader);
            continue;
        }
        if (std::isspace(c)) {
            TokenReader_Next(reader);
            continue;
        }
        break;
    }
    // Separators do not pass through TokenReader_ReadToken, so a flag left from an earlier quoted
    // token would make ',' or '=' look quoted to IsToken.
    reader->quoted = 0;
    int c = TokenReader_Peek(reader);
    if (IsSeparator(c)) {
        reader->tokenStart = reader->position;
        TokenReader_Next(reader);
        reader->token[0] = char(c);
        reader->token[1] = 0;
        reader->tokenLength = 1;
        return true;
    }
    const char *token = TokenReader_ReadToken(reader, kTokenNonBlank, nullptr, ",=:");
    if (!token)
        return false;
    // A result outside the reader's own buffer is a token that did not fit. The handlers look only
    // at reader->token, so parsing cannot go on; moving the position to the end of the text stops
    // the callers' loops.
    if (token != reader->token) {
        TokenReader_Error(reader, kLinkMsgStringTooLong, int(kTokenSize));
        reader->position = reader->text + reader->length;
        reader->token[0] = 0;
        reader->tokenLength = 0;
        return false;
    }
    return true;
}

bool LinkDef_ReadDefText(TokenReader *reader)
{
    while (LinkDef_NextToken(reader)) {
        Keyword k = LookUp(reader);
        switch (k) {
        case kName:
        case kLibrary: NameStatement(reader, k == kLibrary); break;
        case kDescription:
            // The string is consumed and dropped; it only has to be present, or its words would be
            // taken for commands.
            if (!LinkDef_NextToken(reader))
                TokenReader_Error(reader, kLinkMsgExpectedString);
            break;
        case kStackSize: StackSizeStatement(reader); break;
        case kSections:
        case kSegments: SectionsStatement(reader); break;
        case kExports: ExportsStatement(reader); break;
        case kVersion: VersionStatement(reader); break;
        default:
            TokenReader_Error(reader, kLinkMsgUnknownCommand);
            TokenReader_SkipLine(reader);
            break;
        }
    }
    return true;
}

bool LinkDef_ReadDefFile(ProjectFileEntry *entry)
{
    TokenReader reader;
    int result = TokenReader_OpenProjectFile(&reader, entry->fileNumber);
    if (result != 0) {
        // (CheckIsFile gives 0 for an existing file.)
        // No text: a file that is missing becomes the export listing, which
        // the next link reads back. A file that exists (not text, or not
        // known to the framework) is never overwritten.
        const char *path = entry->path ? entry->path->text : entry->name->text;
        if (!linkError && PluginOS_CheckIsFile(path) != 0) {
            gExportListing.requested = 1;
            // If no canonical path comes back, the path is used as the project gives it.
            PluginOS_CanonicalPath(gExportListing.listingName, path, nullptr);
            if (!gExportListing.listingName[0])
                std::snprintf(gExportListing.listingName, sizeof gExportListing.listingName, "%s", path);
        }
        return true;
    }
    LinkDef_ReadDefText(&reader);
    TokenReader_Close(&reader);
    return true;
}

// Builds the listing in the syntax that ExportsStatement reads, with the qualifiers in the order
// it expects. The caller owns the returned text and releases it with LinkUtil_FreeString.
void LinkDef_FormatExports(char **text)
{
    char *out = LinkUtil_AppendFormat(nullptr, "EXPORTS\n\n");
    const char *previous = nullptr;
    for (const ExportEntry *e = gLinkExports; e; e = e->next) {
        const char *name = e->exportName ? e->exportName : e->internalName;
        // Entries with the same name that follow each other in the list are written once, from the
        // first of them.
        if (previous && std::strcmp(previous, name) == 0)
            continue;
        previous = name;
        out = LinkUtil_AppendFormat(out, "%s", name);
        if (e->resolved && e->resolved->name && std::strcmp(e->resolved->name, e->internalName) != 0)
            out = LinkUtil_AppendFormat(out, " = %s", e->resolved->name);
        else if (!e->resolved && std::strcmp(e->internalName, name) != 0)
            // Nothing resolved it (an import-library project): the internal
            // name is the symbol, and reading the listing back must find it.
            out = LinkUtil_AppendFormat(out, " = %s", e->internalName);
        // Ordinal 0 means none was given. NONAME is written only along with an ordinal, since a
        // nameless export can be found by nothing else.
        if (e->ordinal) {
            out = LinkUtil_AppendFormat(out, " @%u ", unsigned(e->ordinal));
            if (e->noName)
                out = LinkUtil_AppendFormat(out, " NONAME");
        }
        if (e->isData)
            out = LinkUtil_AppendFormat(out, " DATA");
        if (e->isPrivate)
            out = LinkUtil_AppendFormat(out, " PRIVATE");
        out = LinkUtil_AppendFormat(out, "\n");
    }
    *text = out;
}

int LinkDef_WriteExports(int descriptor)
{
    char *text = nullptr;
    LinkDef_FormatExports(&text);
    int result = PluginOS_Write(descriptor, text, uint32_t(std::strlen(text)));
    LinkUtil_FreeString(text);
    return result;
}

bool LinkDef_WriteExportListing()
{
    // Cleared up front, so that after a failure LinkDef_AddListingToProject finds nothing to add.
    gExportListing.written = 0;
    char path[4096];
    // A relative listing name is placed in the link's output directory.
    if (PluginOS_IsFullPath(gExportListing.listingName))
        std::snprintf(path, sizeof path, "%s", gExportListing.listingName);
    else
        Linker_JoinPath(path, gLinkerRequest.outputDirectory.path, gExportListing.listingName);
    int fd = -1;
    int err = LinkUtil_CreateTrackedFile(path, &fd, gLinkSettings.textCreator, MakeOSType('T', 'E', 'X', 'T'));
    if (err) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorCreating, gExportListing.listingName);
        return false;
    }
    err = LinkDef_WriteExports(fd);
    // Closed before the result is examined, so the descriptor is released on the error path too.
    LinkUtil_CloseTrackedFile(fd);
    if (err) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorWriting, gExportListing.listingName);
        return false;
    }
    if (gExportListing.addToProject)
        std::snprintf(gExportListing.writtenPath, sizeof gExportListing.writtenPath, "%s", path);
    gExportListing.written = 1;
    return true;
}

bool LinkDef_AddListingToProject()
{
    // Having nothing to add counts as success. A failed add is shown by linkError and the report,
    // not by the return value.
    if (!gExportListing.written || !gExportListing.addToProject)
        return true;
    IDEFileSpec spec{};
    std::snprintf(spec.path, sizeof spec.path, "%s", gExportListing.writtenPath);
    // No group, no segment or overlay: the four position words are -1.
    const int32_t position[4] = {-1, -1, -1, -1};
    int32_t fileNumber = 0;
    KXResult result = KXAddProjectEntry(gLinkerRequest.context, &spec, 0, position, &fileNumber);
    if (result != kKXNoErr) {
        linkError = 1;
        Linker_Report(2, 63, gExportListing.listingName, Msg_ResultText(result));
    }
    return true;
}
