#include "Src/Library/ParserHandlers.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "Src/Callbacks/CLBaseCallbacks.h"
#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

// The panels start with the versions the driver reads.
struct PanelVersions {
    PanelVersions()
    {
        pCmdLine.version = kCmdLinePanelVersion;
        pCmdLineCompiler.version = kCmdLineCompilerPanelVersion;
        pCmdLineLinker.version = kCmdLineLinkerPanelVersion;
    }
} gPanelVersions;

}  // namespace

namespace {

constexpr OSType kTextType = MakeOSType('T', 'E', 'X', 'T');
// Project entry positions: -1 puts a file first, any other value appends it.
constexpr int32_t kAppendFile = 0;

KXPluginPrivateContext *Ctx() { return parseopts.context; }

const char *ValueOf(const char *option, const char *value) { return value ? value : option; }

bool LinkMode()
{
    bool build = pCmdLine.state == 3 || (pCmdLine.state == 0 && pTool && pTool->plugintype == KXDROPINLINKERTYPE);
    return build && pCmdLine.toDisk != 4;
}

// The full path of a spec converted from the plug-in form.
void SpecFromAPI(const void *api, OSSpec *spec)
{
    std::memset(spec, 0, sizeof *spec);
    KXAPISpecToOSSpec(Ctx(), api, spec);
}

std::string SpecText(const OSSpec &spec) { return std::string(spec.path.s) + spec.name.s; }

// Looks a name up along the access paths; true with its OSSpec when found.
bool FindAlongPaths(const char *name, OSSpec *spec)
{
    IDEFileInfo info;
    std::memset(&info, 0, sizeof info);
    info.fullSearch = 1;
    info.suppressLoad = 1;
    info.isDependentOfFile = -1;
    if (KXFindAndLoadFile(Ctx(), name, &info) != 0)
        return false;
    SpecFromAPI(&info.fileSpec, spec);
    return true;
}

// A message about an environment text; from an environment variable it
// begins with a line naming the variable.
void EnvironmentMessage(bool error, int fromEnvironment, const char *variable, int msg, ...)
{
    char body[256];
    CLPGetString(msg, body);
    std::string format;
    if (fromEnvironment == 1) {
        char head[256];
        CLPGetString(53, head);
        char line[600];
        std::snprintf(line, sizeof line, head, variable ? variable : "");
        for (const char *c = line; *c; c++) {
            format += *c;
            if (*c == '%')
                format += '%';
        }
        format += '\n';
    }
    format += body;
    va_list args;
    va_start(args, msg);
    if (error)
        CLPReportErrorV(format.c_str(), args);
    else
        CLPWarningV(format.c_str(), args);
    va_end(args);
}

bool ExtensionListed(const char *fileName, const char *list)
{
    const char *dot = std::strrchr(fileName, '.');
    const char *ext = dot ? dot + 1 : "";
    size_t extLen = std::strlen(ext);
    const char *p = list;
    while (*p) {
        const char *end = std::strchr(p, '|');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        const char *item = p;
        if (n && *item == '.') {
            item++;
            n--;
        }
        if (n == extLen && strncasecmp(item, ext, n) == 0)
            return true;
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

// Sends the pending name to the right project file (after the given sources).
// The file a pending name goes to: the last source file, else the last
// file; -1 with no files yet.
int32_t PendingNameTarget()
{
    int32_t count = ProjectFileCount();
    if (count <= 0)
        return -1;
    for (int32_t i = count - 1; i >= 0; i--) {
        KXFileEntryInfo info;
        std::memset(&info, 0, sizeof info);
        if (KXGetFileInfo(Ctx(), i, 1, &info) == 0 && info.word794 == kTextType)
            return i;
    }
    return count - 1;
}

void PlaceNameOn(int32_t target)
{
    if (target < 0) {
        parseopts.outputPlacement = 2;
        return;
    }
    SetFileOutputName(target, parseopts.outputMode, parseopts.outputName);
    parseopts.outputName[0] = 0;
    parseopts.outputPlacement = 1;
}

void PlacePendingName() { PlaceNameOn(PendingNameTarget()); }

// A pending name goes to the next file added, unless it may still be the
// link output's; then that file is only remembered.
const char *NameForNewFile() { return parseopts.outputUndecided ? "" : parseopts.outputName; }

void NewFileAdded()
{
    if (!parseopts.outputUndecided)
        parseopts.outputName[0] = 0;
    else if (parseopts.outputTarget < 0)
        parseopts.outputTarget = ProjectFileCount() - 1;
}

void CopyName(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text); }

// The spec of an output path that may not exist yet; false (reported) when
// the path cannot name one.
bool MakeOutputSpec(const char *text, OSSpec *spec, uint32_t *kind)
{
    *kind = 0;
    if (int err = OS_MakeSpec(text, spec, kind); err && err != ENOENT) {
        CLPOSAlert(64, int16_t(err), text);
        return false;
    }
    return true;
}

// A link output path: its file name names the output, its directory is the
// output directory.
int SetLinkOutputPath(const char *text)
{
    OSSpec spec;
    uint32_t kind;
    if (!MakeOutputSpec(text, &spec, &kind))
        return 0;
    if (!(kind & OS_KIND_DIR))
        CopyName(parseopts.linkOutputName, sizeof parseopts.linkOutputName, spec.name.s);
    SetOutputDirectory(&spec);
    return 1;
}

}  // namespace

// ---- option handlers ---------------------------------------------------------------

int OutputHandler(const char *option, void *, const char *value, int)
{
    const char *text = ValueOf(option, value);
    if (LinkMode()) {
        if (parseopts.linkOutputGiven) {
            CLPReportError(41, text);
            return 0;
        }
        parseopts.linkOutputGiven = 1;
        if (pTool && pTool->plugintype == KXDROPINCOMPILERTYPE) {
            CopyName(parseopts.linkOutputName, sizeof parseopts.linkOutputName, text);
            return 1;
        }
        return SetLinkOutputPath(text);
    }

    OSSpec spec;
    uint32_t kind;
    if (!MakeOutputSpec(text, &spec, &kind))
        return 0;
    if (kind & OS_KIND_DIR) {
        if (parseopts.outputDirGiven) {
            CLPReportError(59, text);
            return 0;
        }
        parseopts.outputDirGiven = 1;
        SetOutputDirectory(&spec);
        return 1;
    }
    if (parseopts.outputName[0]) {
        CLPReportError(41, text);
        return 0;
    }
    CopyName(parseopts.outputName, sizeof parseopts.outputName, text);
    if (pCmdLine.stages == 8 || parseopts.outputPlacement > 1)
        return 1;
    // "qzcomp a.c -o a.exe": until an option stops the link, the name may
    // be the image's; the end of parsing decides.
    if (pTool && pTool->plugintype == KXDROPINCOMPILERTYPE && pCmdLine.state == 0) {
        parseopts.outputUndecided = true;
        parseopts.outputTarget = PendingNameTarget();
        return 1;
    }
    PlacePendingName();
    return 1;
}

int LinkerOutputHandler(const char *option, void *data, const char *value, int flags)
{
    const char *text = ValueOf(option, value);
    if (pCmdLine.state == 2 && (pCmdLine.toDisk & 4)) {
        if (ProjectFileCount() > 0)
            parseopts.outputPlacement = 1;
        return OutputHandler(option, data, value, flags);
    }
    return SetLinkOutputPath(text);
}

int StageHandler(const char *, void *data, const char *, int flags)
{
    const char *codes = static_cast<const char *>(data);
    if (!codes || !*codes)
        return 1;
    bool start = !(flags & PARAMPARSEFLAGS_NEGATED);
    bool sense = start;
    for (const char *p = codes; *p;) {
        if (*p == '+' || *p == '|') {
            sense = start;
            p++;
            continue;
        }
        if (*p == '-') {
            sense = !start;
            p++;
            continue;
        }
        char a = p[0];
        char b = p[1];
        uint16_t bit = 0;
        int16_t mode = 0;
        if (a == 'D' && b == 'p')
            bit = 8;
        else if (a == 'C' && b == 'g')
            bit = 2, mode = 1;
        else if (a == 'P' && b == 'p')
            bit = 1, mode = 2;
        else if (a == 'D' && b == 's')
            bit = 4, mode = 3;
        else
            CLPFatalError("Bad stage settings in %s (%c%c)\n", codes, a, b);
        parseopts.actionGiven = true;
        if (sense)
            pCmdLine.stages |= bit;
        else
            pCmdLine.stages &= uint16_t(~bit);
        if (mode)
            parseopts.outputMode = mode;
        p += 2;
    }
    return 1;
}

int VerboseHandler(const char *, void *, const char *, int)
{
    if (pCmdLine.verbose == 0)
        pCmdLine.verbose = 2;
    else
        pCmdLine.verbose++;
    return StorePanelPreferences(Ctx()) == 0;
}

int VersionHandler(const char *, void *, const char *, int) { return ShowVersion(false) ? 1 : 0; }

int PanelsHandler(const char *, void *, const char *, int) { return StorePanelPreferences(Ctx()) == 0; }

int IncludeSwapHandler(const char *, void *, const char *, int)
{
    if (parseopts.gccincGiven && !parseopts.iMinusGiven)
        return ParserSwapAccessPaths();
    return 1;
}

int AccessPathHandler(const char *option, void *data, const char *value, int)
{
    const char *text = ValueOf(option, value);
    if (!*text)
        return 1;
    size_t len = std::strlen(text);
    if (len > 255) {
        CLPReportError(13, text + len - 32, long(256));
        return 0;
    }
    OSPathSpec dir;
    int err = OS_MakePathSpec(nullptr, text, true, &dir);
    if (err == ENOENT) {
        if (pCmdLine.verbose)
            CLPWarning(45, text);
        return 1;
    }
    if (err) {
        CLPOSAlert(45, int16_t(err), text);
        return 1;
    }
    return AddAccessPath(text, parseopts.systemIncludes ? 1 : 0, 0, data != nullptr);
}

int FileHandler(const char *option, void *data, const char *value, int)
{
    const char *text = ValueOf(option, value);
    if (!*text)
        return 1;
    parseopts.filesNamed++;
    OSSpec spec;
    uint32_t kind = 0;
    int err = OS_MakeSpec(text, &spec, &kind);
    if (!err && (kind & OS_KIND_DIR)) {
        CLPReportError(47, text);
        parseopts.filesNotFound++;
        return 0;
    }
    if (err && err != ENOENT) {
        CLPOSAlert(44, int16_t(err), text);
        parseopts.filesNotFound++;
        return 0;
    }
    bool found = !err && (kind & OS_KIND_FILE);
    // A file named as it is was just seen to exist; one found along the
    // access paths is checked again.
    bool named = found;
    if (!found && parseopts.searchAccessPaths)
        found = FindAlongPaths(text, &spec);
    if (!found) {
        CLPReportError(44, text);
        parseopts.filesNotFound++;
        return 0;
    }
    const char *extensions = static_cast<const char *>(data);
    if (extensions && *extensions && !ExtensionListed(spec.name.s, extensions))
        CLPWarning(76, spec.name.s, extensions);
    if (AddProjectFile(&spec, parseopts.outputMode, NameForNewFile(), !named, kAppendFile)) {
        NewFileAdded();
        return 1;
    }
    parseopts.filesNotFound++;
    return 0;
}

int TypedFileHandler(const char *option, void *data, const char *value, int)
{
    const char *text = ValueOf(option, value);
    if (!*text)
        return 1;
    parseopts.filesNamed++;
    const char *extensions = static_cast<const char *>(data);
    OSSpec spec;
    uint32_t kind = 0;
    int err = OS_MakeSpec(text, &spec, &kind);
    if (extensions && *extensions && !ExtensionListed(spec.name.s, extensions))
        CLPWarning(76, spec.name.s, extensions);
    if (!err && (kind & OS_KIND_DIR)) {
        CLPReportError(47, text);
        parseopts.filesNotFound++;
        return 0;
    }
    if (err && err != ENOENT) {
        CLPOSAlert(44, int16_t(err), text);
        parseopts.filesNotFound++;
        return 0;
    }
    if (!AddProjectFile(&spec, parseopts.outputMode, NameForNewFile(), false, kAppendFile)) {
        parseopts.filesNotFound++;
        return 0;
    }
    NewFileAdded();
    return AddAccessPath(spec.path.s, 1, 0, false);
}

int LibraryHandler(const char *option, void *data, const char *value, int)
{
    const char *name = ValueOf(option, value);
    size_t len = std::strlen(name);
    if (len > 247) {
        CLPReportError(13, name + len - 32, long(256));
        return 0;
    }
    const char *extensions = data ? static_cast<const char *>(data) : ".lib|.a";
    for (const char *p = extensions; *p;) {
        const char *end = std::strchr(p, '|');
        std::string ext(p, end ? size_t(end - p) : std::strlen(p));
        std::string candidate = "lib" + std::string(name) + ext;
        OSSpec spec;
        if (FindAlongPaths(candidate.c_str(), &spec)) {
            if (AddProjectFile(&spec, parseopts.outputMode, nullptr, true, kAppendFile))
                return 1;
            parseopts.filesNotFound++;
            return 0;
        }
        if (!end)
            break;
        p = end + 1;
    }
    OSSpec spec;
    if (FindAlongPaths(name, &spec)) {
        if (AddProjectFile(&spec, parseopts.outputMode, nullptr, true, kAppendFile))
            return 1;
        parseopts.filesNotFound++;
        return 0;
    }
    CLPReportError(49, name, extensions, name);
    return 0;
}

// ---- functions for the parse hooks -------------------------------------------------

const char *FindEnvironmentVariable(const char *names, bool report, const char **foundName)
{
    const char *last = names;
    for (const char *n = names; *n; n += std::strlen(n) + 1) {
        last = n;
        if (const char *value = std::getenv(n)) {
            if (foundName)
                *foundName = n;
            return value;
        }
    }
    if (report)
        CLPWarning(52, last);
    if (foundName)
        *foundName = nullptr;
    return nullptr;
}

int AddAccessPathsFromEnvironment(const char *list, char separator, char separator2, int fromEnvironment,
                                  const char *variable, bool system, int32_t position, bool recursive)
{
    int kind = (system ? 1 : 0) | (fromEnvironment ? 2 : 0);
    char sep = std::strchr(list, separator) ? separator : separator2;
    const char *p = list;
    while (true) {
        const char *end = sep ? std::strchr(p, sep) : nullptr;
        size_t n = end ? size_t(end - p) : std::strlen(p);
        bool plus = n > 0 && *p == '+';
        const char *item = plus ? p + 1 : p;
        size_t itemLen = plus ? n - 1 : n;
        if (itemLen >= 256) {
            size_t total = std::strlen(list);
            EnvironmentMessage(true, fromEnvironment, variable, 9, list, total > 16 ? list + total - 16 : list,
                               long(255));
            return 0;
        }
        if (itemLen) {
            std::string path(item, itemLen);
            OSPathSpec dir;
            if (OS_MakePathSpec(nullptr, path.c_str(), true, &dir) == 0) {
                AddAccessPath(path.c_str(), kind, position, plus != recursive);
            } else if (pCmdLine.verbose) {
                EnvironmentMessage(false, fromEnvironment, variable, 45, path.c_str());
            }
        }
        if (!end)
            break;
        p = end + 1;
    }
    return 1;
}

int AddFilesFromEnvironment(const char *list, char separator, char separator2, int fromEnvironment,
                            const char *variable, int32_t position)
{
    char sep = std::strchr(list, separator) ? separator : separator2;
    const char *p = list;
    while (true) {
        const char *end = sep ? std::strchr(p, sep) : nullptr;
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n >= 256) {
            size_t total = std::strlen(list);
            EnvironmentMessage(true, fromEnvironment, variable, 9, list, total > 16 ? list + total - 16 : list,
                               long(255));
            return 0;
        }
        if (n) {
            std::string name(p, n);
            OSSpec spec;
            uint32_t kind = 0;
            if (OS_MakeSpec(name.c_str(), &spec, &kind) == 0 && (kind & OS_KIND_DIR)) {
                EnvironmentMessage(true, fromEnvironment, variable, 16, name.c_str());
            } else if (FindAlongPaths(name.c_str(), &spec)) {
                AddProjectFile(&spec, parseopts.outputMode, nullptr, true, position);
            } else {
                EnvironmentMessage(false, fromEnvironment, variable, 44, name.c_str());
            }
        }
        if (!end)
            break;
        p = end + 1;
    }
    return 1;
}

void ParseEnvironmentOptions(const char *text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char *p = text; *p; p++) {
        char c = *p;
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && p[1] == '"') {
            word += '"';
            p++;
        } else if (c == '#') {
            word += '=';
        } else {
            word += c;
        }
    }
    if (inWord)
        words.push_back(word);
    std::vector<const char *> pointers;
    for (const std::string &w : words)
        pointers.push_back(w.c_str());
    if (!pointers.empty())
        ParserState_InsertArguments(int(pointers.size()), pointers.data());
}

int GetInstallRelativePath(char *destination, int size, const char *relative, const char *prefix)
{
    const char *program =
        parseopts.args && parseopts.args->argc > 0 && parseopts.args->argv[0] ? parseopts.args->argv[0] : "";
    std::string path;
    if (std::strchr(program, '/')) {
        if (program[0] == '/') {
            path = program;
        } else {
            char cwd[1024];
            if (!getcwd(cwd, sizeof cwd))
                cwd[0] = 0;
            path = std::string(cwd) + "/" + program;
        }
        // "." components name no directory.
        for (size_t at; (at = path.find("/./")) != std::string::npos;)
            path.erase(at, 2);
    } else if (const char *envPath = std::getenv("PATH")) {
        std::string all = envPath;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    // Drop the file name and two directories.
    for (int i = 0; i < 3; i++) {
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) {
            if (size > 0)
                destination[0] = 0;
            return 0;
        }
        path.erase(slash);
    }
    std::string rel;
    for (const char *p = relative; *p; p++) {
        char c = *p;
        rel += (c == '\\') ? '/' : (c == ';') ? ':' : c;
    }
    std::string text = std::string(prefix ? prefix : "") + path + rel;
    if (text.size() > 255)
        return 0;
    size_t have = std::strlen(destination);
    if (have + text.size() + 1 > size_t(size))
        return 0;
    std::memcpy(destination + have, text.c_str(), text.size() + 1);
    return 1;
}

int CheckFilesToBuild(bool filesRequired)
{
    if (parseopts.noArgs) {
        pCmdLine.state = 1;
        return ShowVersion(true) ? 1 : 0;
    }
    if (parseopts.good) {
        if (parseopts.filesNamed == 0) {
            if (parseopts.hasOtherActions) {
                if (filesRequired)
                    pCmdLine.state = 1;
                return 1;
            }
            if (filesRequired) {
                CLPReportError(70);
                return 0;
            }
        }
        if (parseopts.filesNotFound) {
            CLPReportError(69);
            return 0;
        }
    }
    if (pCmdLine.state == 0 || (pCmdLine.state == 1 && parseopts.filesNamed))
        pCmdLine.state = 3;
    if (!parseopts.actionGiven) {
        pCmdLine.stages = 2;
        if (pCmdLine.state == 2)
            pCmdLine.toDisk |= 2;
        return 1;
    }
    if (pCmdLine.state == 3 && !(pCmdLine.stages & 2))
        pCmdLine.state = 2;
    return 1;
}

void FinishOutputFileName()
{
    if (parseopts.outputUndecided && parseopts.outputName[0]) {
        parseopts.outputUndecided = false;
        // The build links unless an option chose otherwise (as
        // CheckFilesToBuild settles the state next).
        bool links = pCmdLine.state == 3 ||
                     (pCmdLine.state == 0 && (!parseopts.actionGiven || (pCmdLine.stages & 2)) && pCmdLine.toDisk != 4);
        if (links && pCmdLine.stages != 8) {
            if (parseopts.linkOutputGiven) {
                CLPReportError(41, parseopts.outputName);
            } else {
                parseopts.linkOutputGiven = 1;
                CopyName(parseopts.linkOutputName, sizeof parseopts.linkOutputName, parseopts.outputName);
            }
            parseopts.outputName[0] = 0;
        } else if (parseopts.outputTarget >= 0) {
            PlaceNameOn(parseopts.outputTarget);
        } else {
            parseopts.outputPlacement = 2;
        }
    }
    if (parseopts.outputName[0]) {
        if (pCmdLine.stages == 8) {
            CopyName(pCmdLineCompiler.outMakefile, sizeof pCmdLineCompiler.outMakefile, parseopts.outputName);
        } else if (parseopts.outputPlacement != 2) {
            int32_t count = ProjectFileCount();
            if (count > 0)
                SetFileOutputName(count - 1, parseopts.outputMode, parseopts.outputName);
        } else if (skippedPlainWords == 0 && parseopts.filesNamed == 0) {
            CLPReportError(42, parseopts.outputName);
        } else {
            CLPReportError(41, parseopts.outputName);
        }
        parseopts.outputName[0] = 0;
    }
    if (parseopts.outputDirGiven)
        pCmdLineCompiler.relPathInOutputDir = 0;
}

// ---- output names of a linker -----------------------------------------------------

namespace {

// Copies `name` to out (size bytes), cut with warning 65.
void CopyCut(const char *name, char *out, int size)
{
    size_t n = std::strlen(name);
    if (n >= size_t(size)) {
        CLPWarning(65, name, size - 1);
        n = size_t(size - 1);
    }
    std::memcpy(out, name, n);
    out[n] = 0;
}

void ToPascal(const char *text, unsigned char *out)
{
    size_t n = std::strlen(text);
    if (n > 255)
        n = 255;
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, text, n);
}

}  // namespace

int ComposeOutputFileName(const char *name, char *out, int size, bool pascalResult, bool addExtension, int kind,
                          const char *defaultName, ...)
{
    std::string result = name && *name ? name : (defaultName && *defaultName ? defaultName : "a.out");
    va_list pairs;
    va_start(pairs, defaultName);
    for (;;) {
        int pairKind = va_arg(pairs, int);
        if (pairKind == -1)
            break;
        const char *extension = va_arg(pairs, const char *);
        if (pairKind == kind && addExtension && extension && result.find('.') == std::string::npos) {
            if (result.size() + std::strlen(extension) >= size_t(size)) {
                // The extension ends at size - 1.
                size_t keep = size_t(size - 1) > std::strlen(extension) ? size_t(size - 1) - std::strlen(extension) : 0;
                result = result.substr(0, keep) + extension;
            } else {
                result += extension;
            }
            break;
        }
    }
    va_end(pairs);
    if (result.size() >= size_t(size)) {
        CLPWarning(65, result.c_str(), size - 1);
        result.resize(size_t(size - 1));
    }
    if (pascalResult) {
        ToPascal(result.c_str(), reinterpret_cast<unsigned char *>(out));
    } else {
        std::memcpy(out, result.c_str(), result.size() + 1);
    }
    return 1;
}

void OutputFileInOutputDirectory(const char *path, char *out, int size)
{
    out[0] = 0;
    OSSpec spec;
    uint32_t kind = 0;
    if (int err = OS_MakeSpec(path, &spec, &kind); err && err != ENOENT) {
        CLPOSAlert(64, int16_t(err), path);
        return;
    }
    char dir[256];
    GetOutputDirectory(dir);
    if (std::strcmp(dir, spec.path.s) != 0)
        CLPWarning(61, path);
    CopyCut(spec.name.s, out, size);
}

void OutputFileInOutputDirectoryP(const char *path, unsigned char *out, int size)
{
    char text[256];
    OutputFileInOutputDirectory(path, text, size < 256 ? size : 256);
    ToPascal(text, out);
}

void OutputFileRelativePath(const char *path, KXRelativePath *record, char *out, int size)
{
    std::memset(record, 0, sizeof *record);
    out[0] = 0;
    OSSpec spec;
    uint32_t kind = 0;
    if (int err = OS_MakeSpec(path, &spec, &kind); err && err != ENOENT) {
        CLPOSAlert(64, int16_t(err), path);
        return;
    }
    record->version = 1;
    record->pathType = 0;
    record->pathFormat = 3;
    std::snprintf(record->pathString, sizeof record->pathString, "%s%s", spec.path.s, spec.name.s);
    CopyCut(spec.name.s, out, size);
}

void OutputFileRelativePathP(const char *path, KXRelativePath *record, unsigned char *out, int size)
{
    char text[256];
    OutputFileRelativePath(path, record, text, size < 256 ? size : 256);
    ToPascal(text, out);
}

void FirstProjectFileBaseName(char *out, int size, const char *defaultName, const char *suffix)
{
    int32_t count = ProjectFileCount();
    for (int32_t i = 0; i < count; i++) {
        OSSpec spec;
        char plugin[32];
        if (!GetProjectFileInfo(i, &spec, plugin))
            continue;
        const char *name = spec.name.s;
        size_t n = std::strlen(name);
        size_t sn = suffix ? std::strlen(suffix) : 0;
        bool suffixMatches = suffix && *suffix && n >= sn && strcasecmp(name + n - sn, suffix) == 0;
        if (std::strstr(plugin, "Lib") && !suffixMatches)
            continue;
        std::string base = name;
        size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0)
            base.erase(dot);
        CopyCut(base.c_str(), out, size);
        return;
    }
    CopyCut(defaultName ? defaultName : "", out, size);
}

void AppendToHandle(Handle *handle, const void *data, uint32_t length)
{
    if (!*handle) {
        *handle = NewHandle(1);
        if (!*handle) {
            std::fputs("\n*** Out of memory\n", stderr);
            std::exit(-23);
        }
        (**handle)[0] = 0;
    }
    uint32_t size = GetHandleSize(*handle);
    uint32_t used = size ? size - 1 : 0;
    SetHandleSize(*handle, used + length + 1);
    if (GetHandleSize(*handle) != used + length + 1) {
        std::fputs("\n*** Out of memory\n", stderr);
        std::exit(-23);
    }
    std::memcpy(**handle + used, data, length);
    (**handle)[used + length] = 0;
}

void AddStringToHandle(Handle *handle, const char *text) { AppendToHandle(handle, text, uint32_t(std::strlen(text))); }

// ---- wrappers -------------------------------------------------------------------

int32_t ProjectFileCount()
{
    int32_t count = 0;
    KXGetProjectFileCount(Ctx(), &count);
    return count;
}

void SetFileOutputName(int32_t file, int16_t mode, const char *name)
{
    if (!name || !*name)
        return;
    if (KXResult r = KXParserSetFileOutputName(Ctx(), file, mode == 0 ? 1 : mode, name))
        Parser_FailedCall("KXParserSetFileOutputName", r);
}

int AddProjectFile(const OSSpec *spec, int16_t mode, const char *outputName, bool mustExist, int32_t position)
{
    if (mustExist) {
        uint32_t kind = 0;
        OSSpec check;
        if (OS_MakeSpec(SpecText(*spec).c_str(), &check, &kind) != 0 || !(kind & OS_KIND_FILE))
            return 0;
    }
    KXProjectEntryPosition where = {
        position,
        parseopts.segment,
        parseopts.overlayGroup,
        parseopts.overlay,
        0,
        {parseopts.nextFileFlags[0], parseopts.nextFileFlags[1], parseopts.nextFileFlags[2]}};
    std::memset(parseopts.nextFileFlags, 0, sizeof parseopts.nextFileFlags);
    IDEFileSpec api;
    std::memset(&api, 0, sizeof api);
    KXOSSpecToAPISpec(Ctx(), spec, &api);
    int32_t number = -1;
    if (KXResult r = KXAddProjectEntry(Ctx(), &api, 0, &where, &number))
        Parser_FailedCall("KXAddProjectEntry", r);
    SetFileOutputName(number, mode, outputName);
    return 1;
}

int GetProjectFileInfo(int32_t file, OSSpec *spec, char *pluginName)
{
    KXFileEntryInfo info;
    std::memset(&info, 0, sizeof info);
    if (KXGetFileInfo(Ctx(), file, 1, &info) != 0)
        return 0;
    SpecFromAPI(&info.fileSpec, spec);
    if (pluginName) {
        size_t n = strnlen(info.dropInName, 31);
        std::memcpy(pluginName, info.dropInName, n);
        pluginName[n] = 0;
    }
    return 1;
}

int AddAccessPath(const char *path, int kind, int32_t position, bool recursive)
{
    OSPathSpec dir;
    if (int err = OS_MakePathSpec(nullptr, path, true, &dir)) {
        CLPOSAlert(45, int16_t(err), path);
        return 0;
    }
    if (position == -2)
        position = 0;
    else if (position == -1 || position == 0)
        position = -1;
    KXParserAccessPath record;
    std::memset(&record, 0, sizeof record);
    OSSpec spec;
    std::memset(&spec, 0, sizeof spec);
    spec.path = dir;
    KXOSSpecToAPISpec(Ctx(), &spec, record.spec);
    record.position = position;
    record.recursive = recursive ? 1 : 0;
    record.flags = uint8_t(((kind & 1) ? 0 : 1) | (kind & 2));
    if (KXResult r = KXParserAddAccessPath(Ctx(), &record))
        Parser_FailedCall("KXParserAddAccessPath", r);
    KXAccessPathListInfo info;
    if (KXResult r = KXGetAccessPathListInfo(Ctx(), &info))
        Parser_FailedCall("KXGetAccessPathListInfo", r);
    return 1;
}

int ParserSwapAccessPaths() { return KXParserSwapAccessPaths(Ctx()) == 0; }

void CLPCreateVirtualFile(const char *name, Handle *text)
{
    if (!*text)
        return;
    KXResult r = Parser_SendText(name, *text, true);
    DisposeHandle(*text);
    *text = nullptr;
    if (r)
        Parser_FailedCall("KXParserCreateVirtualFile", r);
}

void GetOutputDirectory(char *path)
{
    IDEFileSpec api;
    std::memset(&api, 0, sizeof api);
    if (KXResult r = KXGetOutputFileDirectory(Ctx(), &api))
        Parser_FailedCall("KXGetOutputFileDirectory", r);
    OSSpec spec;
    SpecFromAPI(&api, &spec);
    std::snprintf(path, 256, "%s", spec.path.s);
}

void SetOutputDirectory(const OSSpec *spec)
{
    OSSpec dir;
    std::memset(&dir, 0, sizeof dir);
    dir.path = spec->path;
    IDEFileSpec api;
    std::memset(&api, 0, sizeof api);
    KXOSSpecToAPISpec(Ctx(), &dir, &api);
    if (KXResult r = KXParserSetOutputFileDirectory(Ctx(), &api))
        Parser_FailedCall("KXParserSetOutputFileDirectory", r);
}
