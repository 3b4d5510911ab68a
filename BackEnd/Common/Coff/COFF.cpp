/*
 * Builds one i386 object image in memory from a single shared state, W. Sections, symbols and
 * relocations pile up while the file compiles, and a function's line numbers wait in W until they
 * move into its section. The symbol indices handed out are positions in W.symbols; EndObj turns
 * them into file indices, which also count auxiliary records and leave out superseded symbols.
 * COFF_Init must run first, because it makes symbol 0. For each function the order is
 * COFF_ResetLineState, COFF_AddLine, COFF_AddDebug, COFF_EndFunctionLines. EndObj then lays out
 * and writes the image, and COFF_Cleanup frees the state.
 */
#include "BackEnd/Common/Coff/COFF.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "BackEnd/Common/CodeView/CodeView.h"
#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "BackEnd/x86/Sym/SymGen.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

namespace {

constexpr const char *kSource = "BackEnd/Common/Coff/COFF";

// The state of one object file. Symbol 0 is the main file's ".file" record, which lets 0 mean
// "none" in supersededBy, auxTag and auxNext. The section numbered n sits at sections[n - 1].
struct WriterState {
    std::vector<COFFSection *> sections;
    std::vector<COFFSymbol *> symbols;
    // One name can have several symbols, such as the ".bf" of each function or a reference and its
    // later definition, so duplicates are allowed.
    std::unordered_multimap<NameNode *, uint32_t> byName;
    std::string strings;           // after the four size bytes
    NameNode *mainFile = nullptr;  // the main source file's path
    NameNode *currentFile = nullptr;
    NameNode *lastFileSymbolFile = nullptr;
    NameNode *lastSourceArgument = nullptr;
    bool sourceGiven = false;
    int32_t lastFileSymbol = -1;
    uint32_t fileSymbols = 0;
    COFFSection *drectve = nullptr;
    // The pending line numbers of the function being generated.
    struct Line {
        uint32_t address;  // the first entry: the function symbol's index
        uint16_t line;
    };
    struct FileChange {
        NameNode *file;
        uint32_t first;  // index of the first entry in that file
    };
    std::vector<Line> lines;
    // In order of first: a range ends where the next one starts, and the last one ends with the
    // lines.
    std::vector<FileChange> fileChanges;
    uint16_t baseLine = 0;
    uint16_t lastLine = 0;
    int32_t lastBf = -1;  // the previous function's .bf symbol
} W;

// The abort keeps the [[noreturn]] promise even if the error report comes back.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    std::abort();
}

// A symbol's section number is 16 bits in the file and the numbers above
// 0xFEFF are reserved (0xFFFF absolute, 0xFFFE debug), so a file names at most
// 0xFEFF sections; numbers past 0x7FFF are stored in the signed field as they
// are written.
constexpr size_t kMaxSections = 0xFEFF;

// Undoes the signed storage: section 40000 is stored as -25536 and reads back as 40000. Number 0
// (undefined) and the reserved numbers, such as -1 for absolute, give null, so callers must test
// the result.
COFFSection *sectionNumbered(int16_t stored)
{
    size_t number = uint16_t(stored);
    return number >= 1 && number <= kMaxSections && number <= W.sections.size() ? W.sections[number - 1] : nullptr;
}

// Offsets count from the start of the table, whose first four bytes are its size. The first string
// is thus at 4, and after an 11-character one the next is at 16. Equal texts are not shared.
uint32_t addString(const char *text)
{
    uint32_t offset = uint32_t(4 + W.strings.size());
    W.strings.append(text);
    W.strings.push_back('\0');
    return offset;
}

void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The name a ".file" record gives a file: its path, or its last component
// unless symfullpath is on.
std::string fileRecordName(NameNode *file)
{
    std::string name = file ? file->text : "";
    if (!copts.symfullpath) {
        size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
    }
    return name;
}

// A ".file" record for the current file, chained to the previous one. A
// record that no symbol followed is replaced (the very first one stays).
void addFileSymbol()
{
    // The count test matters for a null current file: it equals the null of a fresh state, and no
    // first record would be made.
    if (W.currentFile == W.lastFileSymbolFile && W.fileSymbols)
        return;
    W.lastFileSymbolFile = W.currentFile;
    // The new record takes over the index of the dropped one, so the chain from the record before
    // it stays right. The name map loses its entry as well, or it would hold two entries for one
    // index.
    if (W.fileSymbols >= 2 && !W.symbols.empty() && W.symbols.back()->storageClass == 103) {
        uint32_t index = uint32_t(W.symbols.size() - 1);
        auto range = W.byName.equal_range(NameTable_GetName(".file"));
        bool found = false;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == index) {
                W.byName.erase(it);
                found = true;
                break;
            }
        if (!found)
            fail("COFF_RemoveLastName", 506);
        delete W.symbols.back();
        W.symbols.pop_back();
        --W.fileSymbols;
        // The record before it is the last one again.
        W.lastFileSymbol = -1;
        for (size_t i = W.symbols.size(); i-- > 0;)
            if (W.symbols[i]->storageClass == 103) {
                W.lastFileSymbol = int32_t(i);
                break;
            }
    }
    std::string name = fileRecordName(W.currentFile);
    // Rounds up to whole 18-byte records with room for at least one NUL: 17 characters need 35 /
    // 18 = 1 record, 18 characters need 36 / 18 = 2.
    uint32_t index =
        COFF_AddSymbol(103, NameTable_GetName(".file"), -2, 0, uint8_t((name.size() + 1 + 17) / 18), false);
    // From here the node holds the file's name instead of ".file". EndObj writes the auxiliary
    // records from it.
    W.symbols[index]->nameNode = NameTable_GetName(name.c_str());
    // The value is a position in W.symbols for now; EndObj maps it. The last record keeps 0.
    if (W.lastFileSymbol >= 0)
        W.symbols[uint32_t(W.lastFileSymbol)]->value = index;
    W.lastFileSymbol = int32_t(index);
    ++W.fileSymbols;
}

}  // namespace

void COFF_SetSourceFile(NameNode *file, uint32_t modificationTime)
{
    if (W.sourceGiven && W.currentFile && file == W.lastSourceArgument)
        return;
    W.sourceGiven = true;
    W.lastSourceArgument = file;
    W.currentFile = file ? file : W.mainFile;
    addFileSymbol();
    if (copts.sym && copts.syminfo) {
        // The symbolic records count time from 1904.
        NameNode *named = file ? NameTable_GetName(fileRecordName(file).c_str()) : nullptr;
        SymGen_FileRecord(named, modificationTime + 2082844800u);
    }
}

void COFF_Init()
{
    // Starting from an empty state makes ".drectve" section 1 and the ".file" record symbol 0,
    // whatever was compiled before.
    COFF_Cleanup();
    W.drectve = COFF_CreateSection(".drectve", 0x00100A00, 0, 0);
    // The first symbol is always the main file's ".file" record.
    CompilerRequestState *state = Compiler_CurrentState;
    W.mainFile = NameTable_GetName(state && state->mainFileSpec.path[0] ? state->mainFileSpec.path : "");
    W.currentFile = W.mainFile;
    addFileSymbol();
    // Runs after the ".file" record, so that nothing added here can take index 0.
    if (copts.sym && copts.codeviewinfo)
        CV_BeginFile();
    SymGen_BeginFile();
}

void COFF_Cleanup()
{
    // A section owns its data buffer, which is a separate allocation. The name nodes belong to the
    // name table and stay.
    for (COFFSection *s : W.sections) {
        delete s->data;
        delete s;
    }
    for (COFFSymbol *s : W.symbols)
        delete s;
    W = WriterState();
}

COFFSection *COFF_CreateSectionHash(NameNode *name, uint32_t characteristics, uint8_t selection, uint16_t associated)
{
    if (!name)
        fail("COFF_CreateSectionHash", 182);
    // Tested before anything is allocated: section 0xFEFF can still be made, the next one is
    // reported.
    if (W.sections.size() >= kMaxSections) {
        X86Error_Report(96, 0, int(kMaxSections));
        CError_JumpToRecovery();
    }
    auto *s = new COFFSection();
    std::memset(s->name, 0, sizeof s->name);
    size_t len = std::strlen(name->text);
    // The header has eight bytes for a name. A longer one goes to the string table and the header
    // gets a slash and the decimal offset, "/4" for the first string. A name of exactly eight
    // characters fills the field without a NUL.
    if (len > 8) {
        char buffer[9];
        std::snprintf(buffer, sizeof buffer, "/%u", unsigned(addString(name->text)));
        std::memcpy(s->name, buffer, std::strlen(buffer));
    } else {
        std::memcpy(s->name, name->text, len);
    }
    s->characteristics = characteristics;
    s->selection = selection;
    s->associated = associated;
    s->nameNode = name;
    s->number = uint16_t(W.sections.size() + 1);
    if (!W.sections.empty())
        W.sections.back()->next = s;
    W.sections.push_back(s);
    return s;
}

COFFSection *COFF_CreateSection(const char *name, uint32_t characteristics, uint8_t selection, uint16_t associated)
{
    return COFF_CreateSectionHash(NameTable_GetName(name), characteristics, selection, associated);
}

uint16_t COFF_GetSectionNumber(const COFFSection *section) { return section->number; }

std::vector<uint8_t> *COFF_GetSectionData(COFFSection *section)
{
    // Made on first request, so asking for the buffer changes the section: with a buffer its size
    // comes from the bytes, without one rawSize counts. Don't call this for a section that is to
    // hold only a size, such as ".bss".
    if (!section->data) {
        section->data = new std::vector<uint8_t>();
        section->data->reserve(256);
    }
    return section->data;
}

uint32_t COFF_AddSymbol(uint8_t storageClass, NameNode *name, int16_t section, uint32_t value, uint8_t auxCount,
                        bool function)
{
    auto *sym = new COFFSymbol();
    size_t len = std::strlen(name->text);
    // For a long name the first four bytes stay zero, which marks the form, and the last four hold
    // the string offset in little-endian order.
    if (len > 8) {
        uint32_t offset = addString(name->text);
        for (int i = 0; i < 4; ++i)
            sym->name[4 + i] = uint8_t(offset >> (8 * i));
    } else {
        std::memcpy(sym->name, name->text, len);
    }
    sym->value = value;
    sym->section = section;
    sym->type = function ? 0x20 : 0;
    sym->storageClass = storageClass;
    sym->auxCount = auxCount;
    sym->nameNode = name;
    // This index stays valid until cleanup, except for a ".file" record, which addFileSymbol may
    // replace. It is not the index in the written file.
    uint32_t index = uint32_t(W.symbols.size());
    W.symbols.push_back(sym);
    W.byName.emplace(name, index);
    return index;
}

int32_t COFF_FindSymbol(NameNode *name)
{
    // The map gives equal names in no useful order, so the highest index is searched for: that is
    // the newest symbol and the one that no later definition has replaced.
    int32_t best = -1;
    auto range = W.byName.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        if (int32_t(it->second) > best)
            best = int32_t(it->second);
    return best;
}

uint32_t COFF_FindOrAddSymbol(uint8_t storageClass, NameNode *name, int16_t section, uint32_t value, uint8_t auxCount,
                              bool function, bool)
{
    int32_t existing = COFF_FindSymbol(name);
    // Section 0 is a mere reference, and any symbol of that name will do, defined or not. The
    // class and value passed in are then ignored.
    if (existing >= 0 && section == 0)
        return uint32_t(existing);
    uint32_t index = uint32_t(W.symbols.size());
    // A definition gets a new symbol and the old one points to it. If a reference made symbol 5
    // and the definition becomes 9, relocations that hold 5 remain valid and are written against
    // 9.
    if (existing >= 0)
        W.symbols[uint32_t(existing)]->supersededBy = index;
    return COFF_AddSymbol(storageClass, name, section, value, auxCount, function);
}

uint32_t COFF_FindOrAddSymbolByName(uint8_t storageClass, const char *name, int16_t section, uint32_t value,
                                    uint8_t auxCount, bool function, bool create)
{
    return COFF_FindOrAddSymbol(storageClass, NameTable_GetName(name), section, value, auxCount, function, create);
}

const char *COFF_GetExtName(uint32_t index)
{
    if (index >= W.symbols.size())
        fail("COFF_GetExtName", 784);
    return W.symbols[index]->nameNode->text;
}

void COFF_Relocate(COFFSection *section, uint32_t offset, uint32_t symbol, uint16_t type)
{
    // Symbol 0 is the ".file" record and can't be a target, so 0 here means that the caller never
    // got a symbol.
    if (symbol == 0 || symbol >= W.symbols.size())
        fail("COFF_Relocate", 1244);
    std::vector<COFFRelocRecord> &relocs = section->relocs;
    if (relocs.size() < 65535 && !(section->characteristics & 0x01000000)) {
        relocs.push_back({offset, symbol, type});
        return;
    }
    // The overflow form: the header's count stays 0xFFFF and a first record
    // counts all records, itself included.
    if (!(section->characteristics & 0x01000000)) {
        // Reached with the 65536th relocation. The count record goes in front with 65535 + 1 =
        // 65536, then the increment below makes it 65537, which is the size of the vector once the
        // new relocation is appended.
        section->characteristics |= 0x01000000;
        relocs.insert(relocs.begin(), COFFRelocRecord{uint32_t(relocs.size()) + 1, 0, 0});
    }
    COFFRelocRecord &head = relocs.front();
    // The count record is recognised by its zero symbol and type; an ordinary relocation can't
    // have symbol 0.
    if (head.symbol != 0 || head.type != 0)
        fail("COFF_Relocate", 1269);
    if (head.offset == 0xFFFFFFFF) {
        const char *name = section->nameNode ? section->nameNode->text : "";
        X86Error_Report(75, 0, name, 0xFFFFFFFFu);
        CError_JumpToRecovery();
    }
    ++head.offset;
    relocs.push_back({offset, symbol, type});
}

void COFF_AddExportDirective(const char *name, bool data)
{
    // Gives "-export:f " for a function f and "-export:f,data " for data. The space at the end
    // separates it from the next directive.
    std::string text = std::string("-export:") + name + (data ? ",data" : "") + " ";
    std::vector<uint8_t> *d = COFF_GetSectionData(W.drectve);
    d->insert(d->end(), text.begin(), text.end());
}

void COFF_ResetLineState()
{
    W.lines.clear();
    W.fileChanges.clear();
    W.baseLine = 0;
    W.lastLine = 0;
}

void COFF_AddLine(COFFSection *, NameNode *file, uint32_t line, uint32_t address)
{
    // This address marks no entry. It sets the line from which ".bf" and the relative line numbers
    // are counted.
    if (address == 0xFFFFFFFF) {
        W.baseLine = uint16_t(line);
        return;
    }
    // Files are kept by their paths, as the .file records know them; the
    // records show only the last component unless symfullpath is on.
    if (!file)
        file = W.mainFile;
    if (W.fileChanges.empty() || W.fileChanges.back().file != file) {
        // The function's symbol entry alone does not start a range of its
        // own: it opens the range of the file of the first line, whose
        // ".lf" count takes it in as the first range's always does.
        uint32_t first = uint32_t(W.lines.size());
        if (first == 1) {
            W.fileChanges.clear();
            first = 0;
        }
        W.fileChanges.push_back({file, first});
    }
    // The first entry stands for the function itself: its line is 0 and its address a symbol
    // index.
    uint16_t value = W.lines.empty() ? 0 : uint16_t(line);
    W.lastLine = uint16_t(line);
    // With one entry there is only the function's own, which must not be merged with a line. Its
    // address is a symbol index and could equal a code offset by chance.
    if (W.lines.size() > 1) {
        // A repeated line adds nothing; two lines at one address keep the later.
        if (W.lines.back().line == value)
            return;
        if (W.lines.back().address == address) {
            W.lines.pop_back();
            // A range opened just above may start at the entry that was now removed. With five
            // entries it starts at 5; after the removal it must start at 4, where the new line
            // goes.
            if (W.fileChanges.back().first > W.lines.size())
                W.fileChanges.back().first = uint32_t(W.lines.size());
            // Removing the entry can bring an older one with the same line to the end, and that
            // one already covers this address.
            if (W.lines.size() > 1 && W.lines.back().line == value)
                return;
        }
    }
    W.lines.push_back({address, value});
}

void COFF_AddDebug(uint32_t functionSymbol, COFFSection *section)
{
    // Must run before COFF_EndFunctionLines, which empties the pending lines. The function's
    // symbol and section must exist by now.
    if (functionSymbol >= W.symbols.size())
        fail("COFF_AddDebug", 687);
    // A single entry is no line information.
    if (W.lines.size() < 2) {
        W.lines.clear();
        return;
    }
    uint32_t size = section && section->data ? uint32_t(section->data->size()) : 0;
    int16_t number = section ? int16_t(section->number) : 0;
    COFFSymbol *function = W.symbols[functionSymbol];
    // EndObj writes an auxiliary record only where this count says so. The pointer stays good
    // while symbols are added below, because the vector holds pointers.
    function->auxCount = 1;
    function->auxTag = 0;
    // A symbol for each of the function's files, the .bf, and a .lf per
    // range of entries in one file.
    for (size_t k = 0; k < W.fileChanges.size(); ++k) {
        const auto &change = W.fileChanges[k];
        // The symbols of a range belong to the ".file" record before them, so the record has to
        // come first.
        if (change.file != W.currentFile) {
            W.currentFile = change.file;
            addFileSymbol();
        }
        if (k == 0) {
            uint32_t bf = COFF_AddSymbol(101, NameTable_GetName(".bf"), number, 0, 1, false);
            W.symbols[bf]->auxLine = uint16_t(W.baseLine - 1);
            function->auxTag = bf;
            // Links the ".bf" symbols of successive functions. The last one keeps 0.
            if (W.lastBf >= 0)
                W.symbols[uint32_t(W.lastBf)]->auxNext = bf;
            W.lastBf = int32_t(bf);
        }
        // The value is the number of entries in the range. With ranges from 0 and 4 and seven
        // entries in all, the ".lf" values are 4 and, after the loop, 3.
        if (k + 1 < W.fileChanges.size())
            COFF_AddSymbol(101, NameTable_GetName(".lf"), number, W.fileChanges[k + 1].first - change.first, 0, false);
    }
    uint32_t lastFirst = W.fileChanges.empty() ? 0 : W.fileChanges.back().first;
    COFF_AddSymbol(101, NameTable_GetName(".lf"), number, uint32_t(W.lines.size()) - lastFirst, 0, false);
    uint32_t ef = COFF_AddSymbol(101, NameTable_GetName(".ef"), number, size, 1, false);
    W.symbols[ef]->auxLine = W.lastLine;
    // The index is that of W.symbols; EndObj replaces it in the section's bytes by the output
    // index.
    W.lines[0].address = functionSymbol;
    for (auto &l : W.lines)
        if (l.line)
            l.line = uint16_t(l.line - W.baseLine + 1);
}

void COFF_EndFunctionLines(COFFSection *section)
{
    if (W.lines.empty())
        return;
    // The header's count is 16 bits: a function keeps its first 65535 entries.
    size_t n = W.lines.size() > 0xFFFF ? 0xFFFF : W.lines.size();
    // Each record is a 32-bit address and a 16-bit line, six bytes. EndObj relies on lines holding
    // six times lineCount bytes.
    section->lines.clear();
    section->lines.reserve(n * 6);
    for (size_t k = 0; k < n; ++k) {
        put32(section->lines, W.lines[k].address);
        put16(section->lines, W.lines[k].line);
    }
    section->lineCount = uint16_t(n);
    W.lines.clear();
    W.fileChanges.clear();
}

const COFFSymbol *COFF_GetSymbol(uint32_t index) { return index < W.symbols.size() ? W.symbols[index] : nullptr; }

std::vector<uint8_t> EndObj(COFFImageSums *sums)
{
    // The linker directives of the comment pragmas go in without their NUL.
    if (W.drectve) {
        const char *directives = CodeGen_GetDirectiveText();
        std::vector<uint8_t> *d = COFF_GetSectionData(W.drectve);
        d->insert(d->end(), directives, directives + std::strlen(directives));
    }
    if (W.drectve && W.drectve->data)
        W.drectve->rawSize = uint32_t(W.drectve->data->size());
    // Output indices: superseded symbols are not written; references to them
    // go to the symbol that replaced them.
    std::vector<uint32_t> outIndex(W.symbols.size());
    uint32_t count = 0;
    // An index in the file counts auxiliary records too. Three symbols with one auxiliary record
    // each get 0, 2 and 4.
    for (size_t i = 0; i < W.symbols.size(); ++i) {
        if (W.symbols[i]->supersededBy)
            continue;
        outIndex[i] = count;
        count += 1 + W.symbols[i]->auxCount;
    }
    // A replacement has a higher index than the symbol it replaces. Going backwards, its output
    // index is final when it is needed, so a chain such as 3 to 7 to 9 is solved in one pass.
    for (size_t i = W.symbols.size(); i-- > 0;) {
        uint32_t s = W.symbols[i]->supersededBy;
        if (s)
            outIndex[i] = outIndex[s];
    }
    std::vector<uint32_t> rawOffset(W.sections.size()), relocOffset(W.sections.size()), lineOffset(W.sections.size());
    // The file header takes 20 bytes and each section header 40. Raw data starts right behind
    // them.
    uint32_t offset = uint32_t(20 + 40 * W.sections.size());
    COFFImageSums sum{};
    for (size_t i = 0; i < W.sections.size(); ++i) {
        COFFSection *s = W.sections[i];
        // A section without a buffer keeps the size that was set for it and takes no room in the
        // file.
        if (s->data)
            s->rawSize = uint32_t(s->data->size());
        rawOffset[i] = s->data && !s->data->empty() ? offset : 0;
        if (s->data)
            offset += s->rawSize;
        // Within a section the order is data, line numbers (6 bytes each), relocations (10 bytes
        // each), as in the writing loop below.
        lineOffset[i] = s->lineCount ? offset : 0;
        offset += 6u * s->lineCount;
        relocOffset[i] = s->relocs.empty() ? 0 : offset;
        offset += uint32_t(10 * s->relocs.size());
        if (!(s->characteristics & 0x02000000)) {
            if (s->characteristics & 0x20)
                sum.code += s->rawSize;
            if (s->characteristics & 0x40)
                sum.initialised += s->rawSize;
            if (s->characteristics & 0x80)
                sum.uninitialised += s->rawSize;
        }
    }
    if (sums)
        *sums = sum;
    uint32_t symbolOffset = count ? offset : 0;

    std::vector<uint8_t> out;
    put16(out, 0x014C);
    put16(out, uint32_t(W.sections.size()));
    // Seconds since 1970 in local time.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The offset is in seconds east of UTC, so an hour ahead adds 3600. This field depends on the
    // clock, so images of equal input can differ here.
    put32(out, uint32_t(int64_t(now) + local.tm_gmtoff));
    put32(out, symbolOffset);
    put32(out, count);
    put16(out, 0);
    put16(out, 0);
    for (size_t i = 0; i < W.sections.size(); ++i) {
        COFFSection *s = W.sections[i];
        out.insert(out.end(), s->name, s->name + 8);
        put32(out, 0);
        put32(out, 0);
        put32(out, s->rawSize);
        put32(out, rawOffset[i]);
        put32(out, relocOffset[i]);
        put32(out, lineOffset[i]);
        // With more than 0xFFFF records the count is capped, and the overflow bit in the
        // characteristics sends the reader to the first record for the real one.
        put16(out, s->relocs.size() > 0xFFFF ? 0xFFFF : uint32_t(s->relocs.size()));
        put16(out, s->lineCount);
        put32(out, s->characteristics);
    }
    for (COFFSection *s : W.sections) {
        if (s->data)
            out.insert(out.end(), s->data->begin(), s->data->end());
        if (!s->lines.empty()) {
            // The first record's symbol index becomes its output index.
            uint32_t symbol =
                uint32_t(s->lines[0] | s->lines[1] << 8 | s->lines[2] << 16 | uint32_t(s->lines[3]) << 24);
            uint32_t mapped = symbol < outIndex.size() ? outIndex[symbol] : 0;
            // Only the first record's address is a symbol index; the others are code offsets and
            // go out as they are.
            put32(out, mapped);
            out.insert(out.end(), s->lines.begin() + 4, s->lines.end());
        }
        bool overflow = (s->characteristics & 0x01000000) != 0;
        for (size_t k = 0; k < s->relocs.size(); ++k) {
            const COFFRelocRecord &r = s->relocs[k];
            // The count record is the one record allowed to have symbol 0, and its offset field
            // holds the count.
            bool countRecord = overflow && k == 0;
            if (r.symbol == 0 && !countRecord)
                fail("OutputRelocs", 841);
            if (r.symbol >= W.symbols.size())
                fail("OutputRelocs", 845);
            put32(out, r.offset);
            put32(out, countRecord ? 0 : outIndex[r.symbol]);
            put16(out, r.type);
        }
    }
    for (COFFSymbol *sym : W.symbols) {
        if (sym->supersededBy)
            continue;
        out.insert(out.end(), sym->name, sym->name + 8);
        // A ".file" record names the next one by its output index.
        put32(out, sym->storageClass == 103 && sym->value < outIndex.size() && sym->value ? outIndex[sym->value]
                                                                                          : sym->value);
        put16(out, uint16_t(sym->section));
        put16(out, sym->type);
        out.push_back(sym->storageClass);
        out.push_back(sym->auxCount);
        if (sym->auxCount == 0)
            continue;
        if (sym->storageClass == 103) {
            std::string name = sym->nameNode ? sym->nameNode->text : "";
            // Fills the reserved auxiliary records to the full, padded with NULs. A wrong length
            // would shift all symbols behind it.
            name.resize(size_t(sym->auxCount) * 18, '\0');
            out.insert(out.end(), name.begin(), name.end());
            continue;
        }
        if (sym->storageClass == 101 || sym->type == 0x20) {
            // .bf/.ef: the line; a function: its .bf, size and lines.
            std::vector<uint8_t> aux;
            // Index 0 means "none" and must stay 0 instead of being looked up.
            auto mapped = [&](uint32_t index) { return index && index < outIndex.size() ? outIndex[index] : 0u; };
            if (sym->storageClass == 101) {
                put32(aux, 0);
                put16(aux, sym->auxLine);
                put32(aux, 0);
                put16(aux, 0);
                put32(aux, mapped(sym->auxNext));
            } else {
                COFFSection *section = sectionNumbered(sym->section);
                put32(aux, mapped(sym->auxTag));
                put32(aux, section && section->data ? uint32_t(section->data->size()) : 0);
                put32(aux, section && section->lineCount ? lineOffset[size_t(section->number) - 1] : 0);
                put32(aux, 0);
            }
            // Both forms fill 16 bytes, while an auxiliary record has 18.
            aux.resize(18, 0);
            out.insert(out.end(), aux.begin(), aux.end());
            continue;
        }
        // A section symbol's auxiliary record describes its section.
        COFFSection *section = sectionNumbered(sym->section);
        // What gets here has an auxiliary record but is no file, line or function symbol, so it
        // must stand for a section.
        if (!section)
            fail("EndObj", 1195);
        std::vector<uint8_t> aux;
        put32(aux, section->rawSize);
        put16(aux, section->relocs.size() > 0xFFFF ? 0xFFFF : uint32_t(section->relocs.size()));
        put16(aux, section->lineCount);
        put32(aux, 0);
        put16(aux, section->associated);
        aux.push_back(section->selection);
        aux.push_back(0);
        aux.push_back(0);
        aux.push_back(0);
        out.insert(out.end(), aux.begin(), aux.end());
    }
    // The size counts its own four bytes, so an empty table has size 4.
    put32(out, uint32_t(4 + W.strings.size()));
    out.insert(out.end(), W.strings.begin(), W.strings.end());
    // The comment text follows the string table and is not counted in its size.
    const char *comment = CodeGen_GetCommentText();
    out.insert(out.end(), comment, comment + std::strlen(comment));
    return out;
}
