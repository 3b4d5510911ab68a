// Precompiled headers: the writer at the end of a precompiling compile and
// the reader that a compile's first include of a .vlh file calls.
//
// The writer builds the whole file in memory first, so that a header holding
// something that cannot be stored is refused before any file exists; it
// then writes under a temporary name beside the target and renames it, so a
// failed write never leaves a file that looks complete.
//
// The reader checks the header, every section's extent, the runs, the fix-up
// stream and the reference table, decodes the image completely, and only
// then merges the state into the compile.
#include "FrontEnd/C/CPrec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <unordered_set>

#include "BackEnd/x86/CodeGen/Brop.h"
#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/COptions.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrecImage.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/PrepOut.h"
#include "Src/Library/PluginOS.h"

namespace {

struct StoredInclude {
    SourceFile *file;
    bool angleBrackets;
};
std::vector<StoredInclude> gIncludes;

void reportWriteError(int messageIndex, int error)
{
    MsgContext *messages = CPreprocessor_MessageContext();
    if (!messages)
        return;
    const char *format = messageIndex == 3 ? "### Error while creating precompiled headerfile (OSErr %ld) ###"
                                           : "### Error while writing precompiled headerfile (OSErr %ld) ### ";
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<long>(error));
    Msg_Report(messages, MSG_ERROR, nullptr, PluginOS_StrError(error), 0, text, nullptr);
}

std::string definesText()
{
    SourceFile *defines = CPreprocessor_FindFile(NameTable_GetName("(command-line defines)"), false);
    if (!defines || !CPreprocessor_LoadFileText(defines) || !defines->text)
        return {};
    return std::string(defines->text, defines->length);
}

std::uint32_t sizeOf(Type *t) { return t ? t->size : 0; }

}  // namespace

void CPrec_Reset() { gIncludes.clear(); }

void CPrec_Cleanup() { gIncludes.clear(); }

void CPrec_AddStoredInclude(SourceFile *file, bool angleBrackets)
{
    if (file)
        gIncludes.push_back({file, angleBrackets});
}

int CPrec_WritePrecompiledHeader(const char *path)
{
    SourceFile *main = CPreprocessor_GetMainFile();
    if (!main || !main->name)
        CError_Internal("FrontEnd/C/CPrec", __LINE__);
    if (CPreprocessor_MessageContext())
        KXShowStatus(CPreprocessor_PluginContext(), "Analyzing symbol table...", "");
    // Built-in, predefined and hidden macros are the compiler's own: the
    // loading compile has its own of them, for its own options.
    CPrep_RemoveBuiltinMacros();

    PrecompHeader header;
    header.magic = kPrecMagic;
    header.version = kPrecVersion;
    header.subVersion = kPrecSubVersion;
    header.targetCode = kPrecTargetCode;
    header.checkHeaderFlags = copts.check_header_flags;
    header.cplusplus = copts.cplusplus;
    header.wcharSize = std::uint8_t(sizeOf(CParser_GetWCharType()));
    header.boolSize = std::uint8_t(sizeOf(CParser_GetBoolType()));

    PrecImageOut image;
    CPrecImage_Write(header, image);
    if (!image.refused.empty()) {
        if (MsgContext *messages = CPreprocessor_MessageContext())
            Msg_Report(messages, MSG_ERROR, nullptr, nullptr, 0, image.refused.c_str(), nullptr);
        return EINVAL;
    }
    if (!image.unsupported.empty()) {
        lexer_not_implemented(nullptr, image.unsupported.c_str());
        return EINVAL;
    }
    header.uniqueIdCounter = CParser_GetUniqueID();
    header.bodiesAtEnd = CInline_BodiesAtHeaderEnd();
    header.idAtEnd = CInline_IdAtHeaderEnd();
    header.dataAtEnd = CInline_DataAtHeaderEnd();
    if (CPreprocessor_MessageContext())
        KXShowStatus(CPreprocessor_PluginContext(), "Writing precompiled header file...", "");

    std::vector<PrecIncludeLine> lines;
    for (const StoredInclude &s : gIncludes)
        lines.push_back({s.file->name ? s.file->name->text : "", s.angleBrackets});
    std::vector<std::uint8_t> file(kPrecHeaderSize);
    CPrec_BuildTextBlock(main->name->text, definesText(), lines, file);
    header.textOffset = kPrecHeaderSize;
    header.textLength = std::uint32_t(file.size() - kPrecHeaderSize);

    header.imagePosition = std::uint32_t(file.size());
    header.imageSize = std::uint32_t(image.image.size());
    header.imageChecksum = CPrec_Crc32(image.image.data(), image.image.size());
    CPrec_CompressImage(image.image.data(), image.image.size(), file);
    header.storedImageSize = std::uint32_t(file.size() - header.imagePosition);
    if (header.storedImageSize == header.imageSize)
        CError_Internal("FrontEnd/C/CPrec", __LINE__);

    std::vector<std::uint8_t> section;
    CPrec_EncodeFixups(image.fixups, section);
    header.fixupCount = std::uint32_t(image.fixups.size());
    header.fixupBytes = std::uint32_t(section.size());
    header.fixupPosition = std::uint32_t(file.size());
    file.insert(file.end(), section.begin(), section.end());
    while (file.size() % 8)
        file.push_back(0);
    section.clear();
    CPrec_EncodeFixedRefs(image.fixedRefs, section);
    header.fixedRefBytes = std::uint32_t(section.size());
    header.fixedRefPosition = std::uint32_t(file.size());
    file.insert(file.end(), section.begin(), section.end());
    section.clear();
    CodeGen_WritePrecompilerData(&section);
    header.backEndBytes = std::uint32_t(section.size());
    header.backEndPosition = std::uint32_t(file.size());
    file.insert(file.end(), section.begin(), section.end());
    std::vector<std::uint8_t> encoded;
    CPrec_EncodeHeader(header, encoded);
    std::memcpy(file.data(), encoded.data(), kPrecHeaderSize);
    header.fileChecksum = CPrec_FileChecksum(file.data(), file.size(), header);
    CPrec_EncodeHeader(header, encoded);
    std::memcpy(file.data(), encoded.data(), kPrecHeaderSize);

    std::string temporary = std::string(path) + "." + std::to_string(::getpid()) + ".tmp";
    int fd = -1;
    if (int error = PluginOS_OpenReadWriteCreate(temporary.c_str(), &fd)) {
        reportWriteError(3, error);
        return error;
    }
    int error = PluginOS_Write(fd, file.data(), std::uint32_t(file.size()));
    if (::fsync(fd) != 0 && !error && errno != EINVAL)
        error = errno;
    if (PluginOS_Close(fd) != 0 && !error)
        error = errno ? errno : EIO;
    if (!error)
        error = PluginOS_Rename(temporary.c_str(), path);
    if (error) {
        PluginOS_Delete(temporary.c_str());
        reportWriteError(4, error);
        return error;
    }
    return 0;
}

namespace {

const char *fileNamePart(SourceFile *file)
{
    const char *name = file && file->name ? file->name->text : "";
    const char *slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

[[noreturn]] void loadError(int number, const char *argument)
{
    lexer_error(nullptr, number, argument);
    CError_JumpToRecovery();
}

// The back end's two length-prefixed texts, exactly filling their section.
bool backEndDataFits(const std::uint8_t *data, std::uint32_t size)
{
    if (size < 8)
        return false;
    std::uint32_t first = data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24;
    if (first > size - 8)
        return false;
    const std::uint8_t *p = data + 4 + first;
    std::uint32_t second = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    return second == size - 8 - first;
}

bool inside(std::uint64_t position, std::uint64_t length, std::size_t size)
{
    return position <= size && length <= size - position;
}

// The header's objects named by the unique counter after one of its static
// functions was defined. The header's text generates that function there,
// and its generation takes numbers the stored names then no longer have:
// each such object is renamed by what the generations before it used.
class HeaderRenumbering {
public:
    HeaderRenumbering(const std::vector<InlineHeaderFunction> &functions, const std::vector<CInitHeaderData> &data)
    {
        if (functions.empty())
            return;
        std::unordered_set<const Object *> seen;
        auto consider = [&](Object *o, bool inScope) {
            std::uint32_t number = 0;
            if (o && CParser_UniqueNumberOf(o->name, &number) && number >= functions.front().idBefore &&
                seen.insert(o).second)
                objects_.push_back({o, number, inScope, {}});
        };
        // A static local of a C function: its link name is its name with a
        // unique number behind it.
        auto considerLocal = [&](Object *o) {
            if (!o || o->datatype != DATA_KIND_DATA || !o->name || !o->linkName || seen.count(o))
                return;
            std::string prefix = std::string("_") + o->name->text + "$";
            const char *link = static_cast<const NameNode *>(o->linkName)->text;
            std::uint32_t number = 0;
            if (std::strncmp(link, prefix.c_str(), prefix.size()) == 0 &&
                CParser_ParseUniqueDigits(link + prefix.size(), &number) && number >= functions.front().idBefore) {
                seen.insert(o);
                objects_.push_back({o, number, false, prefix});
            }
        };
        auto **buckets = static_cast<ScopeNameEntry **>(CScope_GlobalNamespace->names);
        for (int b = 0; b < SCOPE_BUCKETS; ++b)
            for (ScopeNameEntry *e = buckets[b]; e; e = e->next)
                // A unique name names one object.
                if (!e->first.next && CScope_EntryKind(e->first.object) == ENTRY_OBJECT)
                    consider(static_cast<Object *>(e->first.object), true);
        for (const CInitHeaderData &d : data) {
            consider(d.object, false);
            considerLocal(d.object);
        }
        std::sort(objects_.begin(), objects_.end(), [](const Entry &a, const Entry &b) { return a.number < b.number; });
    }

    std::uint32_t operator()(std::uint32_t end, std::uint32_t shift)
    {
        // Out of the way of the names the first generation makes.
        if (!started_) {
            started_ = true;
            for (const Entry &e : objects_)
                if (e.inScope)
                    unlink(e.object);
            return 0;
        }
        std::uint32_t claimed = 0;
        for (; next_ < objects_.size() && objects_[next_].number < end; ++next_) {
            const Entry &e = objects_[next_];
            // A block a generation shared already has the name it took
            // there, and its number here the text never used.
            if (CInit_IsClaimedHeaderData(e.object))
                ++claimed;
            else if (!e.linkPrefix.empty())
                e.object->linkName =
                    NameTable_GetName((e.linkPrefix + CParser_UniqueDigitsFor(e.number + shift - claimed)).c_str());
            else
                e.object->name = CParser_UniqueNameFor(e.number + shift - claimed);
            if (e.inScope)
                CScope_AddGlobalObject(e.object);
        }
        return claimed;
    }

private:
    struct Entry {
        Object *object;
        std::uint32_t number;
        bool inScope;
        std::string linkPrefix;  // empty: the object's name is the unique one
    };

    static void unlink(Object *o)
    {
        auto **buckets = static_cast<ScopeNameEntry **>(CScope_GlobalNamespace->names);
        for (ScopeNameEntry **link = &buckets[o->name->hash & (SCOPE_BUCKETS - 1)]; *link; link = &(*link)->next)
            if ((*link)->first.object == o) {
                *link = (*link)->next;
                --CScope_GlobalNamespace->nameCount;
                return;
            }
    }

    std::vector<Entry> objects_;
    std::size_t next_ = 0;
    bool started_ = false;
};

}  // namespace

void CPrec_ReadPrecompiledHeader(SourceFile *file, const std::uint8_t *data, std::size_t size)
{
    std::string name = fileNamePart(file);
    const char *pchName = name.c_str();
    if (!CScope_OnlyPredefinedGlobals())
        CError_FatalError(81);
    if (size < kPrecHeaderSize || !CPrec_IsPrecompiledHeader(data, size))
        loadError(82, pchName);
    PrecompHeader h;
    CPrec_DecodeHeader(data, h);
    if (h.version != kPrecVersion || h.subVersion != kPrecSubVersion)
        loadError(123, pchName);
    if (h.targetCode != kPrecTargetCode)
        loadError(124, pchName);
    // The other language's declarations and types mean something else here.
    if (bool(h.cplusplus) != bool(copts.cplusplus))
        loadError(124, h.cplusplus ? "'C++' header in a C compile" : "'C' header in a C++ compile");
    if (std::int8_t(h.wcharSize) != std::int32_t(sizeOf(CParser_GetWCharType())))
        loadError(124, "'wchar_t' size mismatch");
    if (std::int8_t(h.boolSize) != std::int32_t(sizeOf(CParser_GetBoolType())))
        loadError(124, "'bool' size mismatch");

    // Preprocessed output keeps the include of a loaded header.
    PrepOut_PrecompiledInclude(file);

    // Every section lies in the file, in file order after the header.
    if (h.textOffset != kPrecHeaderSize || !inside(h.textOffset, h.textLength, size) ||
        h.imagePosition != std::uint64_t(h.textOffset) + h.textLength ||
        !inside(h.imagePosition, h.storedImageSize, size) || !inside(h.fixupPosition, h.fixupBytes, size) ||
        h.fixupPosition != std::uint64_t(h.imagePosition) + h.storedImageSize ||
        !inside(h.fixedRefPosition, h.fixedRefBytes, size) ||
        h.fixedRefPosition < h.fixupPosition + std::uint64_t(h.fixupBytes) ||
        !inside(h.tokenListPosition, h.tokenListBytes, size) || !inside(h.backEndPosition, h.backEndBytes, size) ||
        h.imageSize % 4 || h.imageSize < 4 || (h.fixupCount == 0) != (h.fixupBytes == 0) ||
        std::uint64_t(h.backEndPosition) + h.backEndBytes != size)
        loadError(82, pchName);
    // A compressed image expands to at most 32 bytes per stored byte.
    if (h.storedImageSize != h.imageSize && h.imageSize / 32 > h.storedImageSize)
        loadError(82, pchName);

    if (CPrec_FileChecksum(data, size, h) != h.fileChecksum)
        loadError(82, pchName);
    std::vector<std::uint8_t> image(h.imageSize);
    if (h.storedImageSize == h.imageSize)
        std::memcpy(image.data(), data + h.imagePosition, h.imageSize);
    else if (!CPrec_ExpandRuns(data + h.imagePosition, h.storedImageSize, image.data(), h.imageSize))
        loadError(82, pchName);
    if (CPrec_Crc32(image.data(), image.size()) != h.imageChecksum)
        loadError(82, pchName);
    std::vector<std::uint32_t> fixups;
    if (h.fixupCount && !CPrec_DecodeFixups(data + h.fixupPosition, h.fixupBytes, h.fixupCount, fixups))
        loadError(82, pchName);
    std::vector<FixedRefGroup> refs;
    if (!CPrec_DecodeFixedRefs(data + h.fixedRefPosition, h.fixedRefBytes, refs))
        loadError(82, pchName);
    if (h.backEndBytes && !backEndDataFits(data + h.backEndPosition, h.backEndBytes))
        loadError(82, pchName);

    std::vector<InlineHeaderFunction> functions;
    std::vector<CInitHeaderData> definitions;
    std::vector<PrecLocalClass> localClasses;
    PrecPragmaState pragmas;
    std::vector<std::pair<Object *, InlineBody *>> lateBodies;
    std::string changed;
    try {
        CPrecImage_Load(h, image.data(), h.imageSize, fixups, refs, functions, definitions, localClasses, pragmas,
                        lateBodies, changed);
    } catch (const CPrecBadData &) {
        loadError(82, pchName);
    }
    if (!changed.empty())
        loadError(82, (std::string(pchName) + ": '" + changed + "' changed after it was written").c_str());
    copts.check_header_flags = h.checkHeaderFlags;
    // The numbers the header's end took reading the held bodies are taken
    // again where the loading unit reads them.
    std::uint32_t lateNumbers = 0;
    for (const auto &[function, body] : lateBodies) {
        if (body->definedId < h.idAtEnd + lateNumbers || body->definedId > h.uniqueIdCounter)
            loadError(82, pchName);
        lateNumbers = body->definedId - h.idAtEnd;
    }
    std::uint32_t next = h.uniqueIdCounter - lateNumbers;
    // So does the data their reading defines: each after the bodies read
    // before it, the first of them after the header's end.
    if (!lateBodies.empty()) {
        std::uint32_t kept = 0;
        for (CInitHeaderData &d : definitions)
            if (!d.tentative && kept++ >= h.dataAtEnd)
                ++d.bodiesBefore;
    }
    CParser_SetUniqueID(next);
    if (h.backEndBytes)
        CodeGen_ReadPrecompilerData(data + h.backEndPosition, h.backEndBytes);
    CScope_Current = CScope_GlobalNamespace;
    CScope_CurrentNamespace = CScope_GlobalNamespace;
    if (!CParser_SetupRuntimeObjects(true))
        loadError(82, "runtime objects mismatch");
    for (const PrecLocalClass &c : localClasses)
        CMangler_RestoreLocalClass(c.tclass, c.function, c.index);
    for (const InlineHeaderFunction &f : functions)
        if (f.idBefore > h.uniqueIdCounter)
            loadError(82, pchName);
    // The functions the header's text leaves to be generated after it.
    std::size_t waiting = 0;
    while (waiting < functions.size() && (functions[functions.size() - 1 - waiting].flag & INLINE_HEADER_WAITING))
        ++waiting;
    std::vector<InlineHeaderFunction> after(functions.end() - std::ptrdiff_t(waiting), functions.end());
    functions.resize(functions.size() - waiting);
    HeaderRenumbering renumbering(functions, definitions);
    CInit_LoadHeaderData(std::move(definitions));
    CInline_GenerateHeaderFunctions(functions.data(), functions.size(), next, std::ref(renumbering));
    CInit_EmitHeaderData(UINT32_MAX, lateBodies.empty() ? UINT32_MAX : h.bodiesAtEnd);
    CInline_QueueHeaderFunctions(after.data(), after.size());
    CInline_HoldLateBodies(std::move(lateBodies), h.idAtEnd);
    // What the header's pragmas left holds for the rest of the unit, over
    // the options this compile had where the header began.
    CompilerOptions start = copts;
    for (auto it = pragmas.pushed.rbegin(); it != pragmas.pushed.rend(); ++it) {
        CompilerOptions record = start;
        CPrecImage_ApplyOptions(record, *it);
        COptions_PushRecord(record);
    }
    CPrecImage_ApplyOptions(copts, pragmas.options);
    CPrep_SetLastingPragmas(pragmas.lasting);
    bool reconfigure = false, optimizer = false;
    for (const PrecOption &o : pragmas.options) {
        for (std::uint32_t row = 0; CPrep_PragmaTable[row].name; ++row)
            if ((CPrep_PragmaTable[row].control & 0xFFFF) == o.offset &&
                (CPrep_PragmaTable[row].control & kPragmaReconfigure)) {
                reconfigure = true;
                CPreprocessor_OptionsChanged(reinterpret_cast<const std::uint8_t *>(&copts) + o.offset);
            }
        for (std::size_t field :
             {offsetof(CompilerOptions, optimization_level), offsetof(CompilerOptions, opt_full_unroll_limit),
              offsetof(CompilerOptions, opt_unroll_count), offsetof(CompilerOptions, opt_unroll_instr_count)})
            optimizer |= o.offset == field;
        if (o.offset == offsetof(CompilerOptions, x86_processor))
            Brop_InitAlignment();
    }
    if (reconfigure)
        CMach_Configure();
    if (optimizer && Compiler_CurrentState) {
        X86Opt_SetOptimizationLevel(Compiler_CurrentState);
        CodeGen_SetOptimizationFlags(Compiler_CurrentState);
    }
    // Read once: a second include of the same file adds nothing.
    if (file && file->include)
        file->include->once = 1;
}
