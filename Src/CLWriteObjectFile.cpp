/*
 * Turns what the plug-ins left on a File into files on disk or text on standard output.
 * MakeOutputFileName comes before a kind is written: it settles in outputsRequested and
 * outputsTemporary whether and how the kind is written, and leaves the target in outfss for the
 * writers. WriteDependencies goes through it to WriteTextOutput, StoreObjectData to
 * WriteObjectFile. FlushObjectData and ReloadObjectData later trade the object data in memory for
 * the copy that outfss names, with objectFlushed telling which side holds it. Two statics span the
 * files of a run: the temporary names in gTemp and the gathered rules in gGathered, which
 * FinishDependencyOutput closes.
 */
#include "Src/CLWriteObjectFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Src/CLBrowse.h"
#include "Src/CLDependencies.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/OutputFile.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

namespace {

// The run's private directory and the temporary names handed out in it, one
// per file and output kind, so that naming an output again gives the same
// file.
struct TempOutputs {
    // Set before the first attempt, so a directory that could not be made is not tried again until
    // RemoveTemporaryOutputs resets this.
    bool tried = false;
    // Empty until the directory exists and again after its removal; callers test for the empty
    // string to see a failure.
    std::string dir;
    // The key holds the File's address and not its name, so two project files called main.c in
    // different folders have separate entries.
    std::map<std::pair<const File *, uint16_t>, std::string> names;
};
TempOutputs gTemp;

bool ReadWholeFile(const OSSpec *spec, OSHandle *out, int *error);

// The driver's output file while the dependency rules of the files gather
// in it.
struct GatheredOutput {
    bool open = false;
    // Creator and type come from the file whose rule opened the output; those of later files are
    // not looked at.
    OSType creator = 0;
    OSType type = 0;
    CLTextOutput text;
};
GatheredOutput gGathered;

// The plug-in's own output file goes once its text is taken; only a regular
// file, never what a link names or a device.
void RemovePluginFile(const OSSpec *spec)
{
    char path[OS_SPEC_FIELD * 2];
    OS_SpecToString(spec, path, sizeof path);
    OS_RemoveOwnFile(path);
}

// Copies the plug-in's own output file into the output, which appears whole
// or not at all, and removes the plug-in's file.
int MovePluginOutput(const OSSpec *from, const OSSpec *to)
{
    OSHandle bytes{};
    int err = 0;
    // ReadWholeFile has freed its buffer when a read fails, so there is nothing to release on this
    // return.
    if (!ReadWholeFile(from, &bytes, &err))
        return err;
    char path[OS_SPEC_FIELD * 2];
    OS_SpecToString(to, path, sizeof path);
    err = OS_WriteOutputFile(path, bytes.data, bytes.size, 0);
    OS_FreeHandle(&bytes);
    // The plug-in's file goes only after the output has been written; on an error it is still
    // there and its text is not lost.
    if (!err)
        RemovePluginFile(from);
    return err;
}

// An unset or empty variable is refused before stat sees it. stat follows links, so a link to a
// directory counts as one.
bool UsableDir(const char *dir)
{
    struct stat st;
    return dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// The first variable that names an existing directory wins: with TEMP=/gone missing and
// TMP=/var/tmp present the answer is /var/tmp. The working directory is the last resort and is
// returned untested. The text may belong to the environment, so it is copied at once by those who
// build a path from it.
const char *TempBase()
{
    for (const char *var : {"TEMP", "TMP", "TMPDIR"}) {
        const char *value = std::getenv(var);
        if (UsableDir(value))
            return value;
    }
    if (UsableDir("/tmp"))
        return "/tmp";
    return ".";
}

// A new file of its own in the private directory: the base's stem, a unique
// part, the extension. Empty when it cannot be made.
std::string NewTempName(const char *stemSource, const char *ext)
{
    // MakeOutputFileName looks at errno after an empty answer. Clearing it here lets the too-long
    // case below, which sets no error itself, be reported there as ENAMETOOLONG.
    errno = 0;
    const char *dir = TempOutputDirectory();
    if (!*dir)
        return {};
    std::string stem = stemSource;
    std::string pattern = std::string(dir) + "/" + stem + "-XXXXXX";
    // The extension is added after the length check, so its length is set aside first. A pattern
    // five characters over the budget loses the last five of the stem; the directory and the six
    // X's that mkstemps needs stay whole.
    size_t budget = size_t(OS_MAX_PATH) - std::strlen(ext);
    if (pattern.size() > budget) {
        size_t cut = pattern.size() - budget;
        // Even an empty stem would not make the name fit, so the directory itself is too long.
        if (cut > stem.size())
            return {};
        stem.resize(stem.size() - cut);
        pattern = std::string(dir) + "/" + stem + "-XXXXXX";
    }
    pattern += ext;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    // mkstemps writes the unique part into buf in place of the X's; the suffix length tells it how
    // many characters after them to leave alone. The file exists from here on, empty, which
    // reserves the name. The descriptor is not kept, since the writers open the output by its
    // path.
    int fd = mkstemps(buf.data(), int(std::strlen(ext)));
    if (fd < 0)
        return {};
    close(fd);
    return buf.data();
}

// Panel fields have a fixed size and may be full to the last byte without a NUL, so the precision
// bounds the read. `buf` needs one byte more than the field: 9 for a field of 8.
const char *PanelText(const char *field, size_t size, char *buf)
{
    std::snprintf(buf, size + 1, "%.*s", int(size), field);
    return buf;
}

// The extension of a kind: the panel's field, else the compiler's object
// flags, else the built-in default.
const char *KindExtension(File *file, uint16_t kind, char *buf)
{
    // The answer may point into `buf`, so it lasts no longer than the caller's buffer, which must
    // exceed the longest extension field by one byte.
    const CmdLineCompilerPanel &p = gPanels.compiler;
    const ObjectFlags *of = file->compiler ? Plugin_CL_GetObjectFlags(file->compiler) : nullptr;
    const char *panel = nullptr;
    const char *flags = nullptr;
    const char *fallback = nullptr;
    switch (kind) {
    case kOutputPreprocessed:
        panel = PanelText(p.ppFileExt, sizeof p.ppFileExt, buf);
        flags = of ? of->ppFileExt : nullptr;
        fallback = ".pp";
        break;
    case kOutputObject:
        panel = PanelText(p.objFileExt, sizeof p.objFileExt, buf);
        flags = of ? of->objFileExt : nullptr;
        fallback = ".cod";
        break;
    case kOutputDisassembly:
        panel = PanelText(p.disFileExt, sizeof p.disFileExt, buf);
        flags = of ? of->disFileExt : nullptr;
        fallback = ".dis";
        break;
    case kOutputDependencies:
        panel = PanelText(p.depFileExt, sizeof p.depFileExt, buf);
        flags = of ? of->depFileExt : nullptr;
        fallback = ".dep";
        break;
    // MakeOutputFileName takes a null extension as a kind that has no file.
    default: return nullptr;
    }
    // An empty field counts as not set, in the panel as well as in the compiler's flags.
    if (panel && *panel)
        return panel;
    if (flags && *flags)
        return flags;
    return fallback;
}

// Unlike KindExtension this has no built-in default: with nothing set the answer is the empty
// string, and WriteBrowseData then uses the bare stem as the name.
const char *BrowseExtension(File *file, char *buf)
{
    const CmdLineCompilerPanel &p = gPanels.compiler;
    const char *panel = PanelText(p.brsFileExt, sizeof p.brsFileExt, buf);
    if (*panel)
        return panel;
    const ObjectFlags *of = file->compiler ? Plugin_CL_GetObjectFlags(file->compiler) : nullptr;
    return of && of->brsFileExt ? of->brsFileExt : "";
}

const char *KindVerb(uint16_t kind)
{
    switch (kind) {
    case kOutputPreprocessed: return "preprocessing";
    case kOutputDisassembly: return "disassembling";
    case kOutputDependencies: return "dependency-mapping";
    case kOutputObject: return "compiling";
    default: return "processing";
    }
}

// Both the bytes and the record that holds them are released. Resetting the pointer makes a second
// call do nothing and tells WriteTextOutput that no text is waiting.
void FreeTextOutput(File *file)
{
    if (file->textdata) {
        OS_FreeHandle(file->textdata);
        xfree(file->textdata);
        file->textdata = nullptr;
    }
}

// `*error` is 0 exactly when the answer is true. The caller then owns the bytes in `out` and frees
// them, for an empty file too; after a failed read they are already freed.
bool ReadWholeFile(const OSSpec *spec, OSHandle *out, int *error)
{
    int fd = -1;
    if ((*error = OS_Open(spec, OS_OPEN_READ, &fd)) != 0)
        return false;
    uint32_t size = 0;
    *error = OS_GetSize(fd, &size);
    if (!*error)
        *error = OS_NewHandle(size, out);
    if (!*error && size) {
        uint32_t count = size;
        *error = OS_Read(fd, OS_LockHandle(out), &count);
        OS_UnlockHandle(out);
        // OS_Read leaves in count what it really read. A short read is made an error, as the rest
        // of the buffer would otherwise pass for file contents.
        if (!*error && count != size)
            *error = EIO;
        if (*error)
            OS_FreeHandle(out);
    }
    OS_Close(fd);
    return *error == 0;
}

void SpecPath(const OSSpec *spec, char *buf, int size) { OS_SpecToString(spec, buf, size); }

}  // namespace

// The first call makes the directory and later ones give the stored path. The pointer belongs to
// gTemp.dir and is good until RemoveTemporaryOutputs clears it.
const char *TempOutputDirectory()
{
    if (!gTemp.tried) {
        gTemp.tried = true;
        std::string pattern = std::string(TempBase()) + "/qzXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (mkdtemp(buf.data())) {
            char real[PATH_MAX];
            // An absolute path still names the directory when the base was "." and the working
            // directory changes later. If realpath fails, the path as made is used.
            gTemp.dir = realpath(buf.data(), real) ? real : buf.data();
            // Registered once there is something to remove. gTemp and gGathered were constructed
            // earlier, so the handler runs before their destructors; it also runs when the program
            // ends through std::exit.
            std::atexit(RemoveTemporaryOutputs);
        }
    }
    return gTemp.dir.c_str();
}

// May be called more than once: the second call finds no names and no directory. The files go
// before the directory because rmdir takes an empty one only, and clearing `tried` lets a later
// output start a new directory.
void RemoveTemporaryOutputs()
{
    // Rules still being gathered at this point belong to a run that did not finish, so they are
    // discarded. After a kept output was closed this does nothing.
    FinishDependencyOutput(false);
    for (auto &entry : gTemp.names)
        unlink(entry.second.c_str());
    gTemp.names.clear();
    if (!gTemp.dir.empty())
        rmdir(gTemp.dir.c_str());
    gTemp.dir.clear();
    gTemp.tried = false;
}

// Compares with the source spec of every file in the target. Without a target there is nothing to
// protect and the answer is false.
bool OutputIsProjectSource(const OSSpec *spec)
{
    if (!gTarg)
        return false;
    for (File *f = gTarg->files.files; f; f = f->next)
        if (OS_EqualSpec(&f->srcfss, spec))
            return true;
    return false;
}

// Works in four steps: settle the bits, build the name, turn it into a spec, refuse a spec that
// names a source. True does not mean that there is something to write; callers that need to know
// test whether the kind's bit is set in outputsRequested or outputsTemporary afterwards.
bool MakeOutputFileName(File *file, uint16_t kind)
{
    const CmdLinePanel &cl = gPanels.cmdline;
    const CmdLineCompilerPanel &cp = gPanels.compiler;
    if (cl.toDisk & kind)
        file->outputsRequested |= kind;

    bool given = false;
    char scratch[OS_SPEC_FIELD];
    scratch[0] = 0;
    char *name = scratch;
    // The file's own name buffer serves the one kind that owns it; the other kinds build their
    // name in scratch. A name generated for the owning kind therefore stays in outfilename after
    // the call.
    if (file->outfileowner == kind) {
        name = file->outfilename;
        // A name left in the buffer by an earlier temporary naming must not pass for one that was
        // asked for, hence the test of the temporary bit.
        if (name[0] && !(file->outputsTemporary & kind)) {
            file->outputsRequested |= kind;
            file->outputsTemporary &= uint16_t(~kind);
            given = true;
        }
    }

    const char *base = file->filename;
    // The dependency file then takes its stem from the named output: for "build/a.o" and the
    // extension "d" the result is "a.d", or "build/a.d" with relPathInOutputDir.
    if (kind == kOutputDependencies && cp.depsNextToOutput && file->outfilename[0])
        base = file->outfilename;

    // A kind that nobody asked for on disk becomes temporary. The exception is an object made
    // beside a disassembly in state 2 with keepObjects, which is kept like a requested one.
    if (!(cl.toDisk & kind) && !(file->outputsRequested & kind) && !(file->outputsTemporary & kind)) {
        if (kind == kOutputObject && (cl.stages & kOutputDisassembly) && cl.state == 2 && cp.keepObjects)
            file->outputsRequested |= kind;
        else
            file->outputsTemporary |= kind;
    }

    if (!given) {
        char extBuf[16];
        const char *ext = KindExtension(file, kind, extBuf);
        // A compiler without the code-generating flag has no object to write. Both bits are
        // cleared then, so that the callers skip the kind.
        bool noCode = kind == kOutputObject && !(file->objectflags & kObjectFlagsGeneratesCode);
        if (noCode || !ext || !*ext) {
            name[0] = 0;
            file->outputsRequested &= uint16_t(~kind);
            file->outputsTemporary &= uint16_t(~kind);
        } else {
            // A leading dot means append, no dot means replace: "main.c" becomes "main.c.o" with
            // ".o" and "main.o" with "o".
            bool appended = ext[0] == '.';
            std::string dotted = appended ? std::string(ext) : std::string(".") + ext;
            const char *fileName = OS_GetFileNamePtr(base);
            // When both bits are set, the requested one wins and the output gets its ordinary
            // name.
            bool temporary = (file->outputsTemporary & kind) && !(file->outputsRequested & kind);
            std::string result;
            if (!temporary || (cl.stages & kOutputDependencies))
                result = cp.relPathInOutputDir ? base : fileName;
            // With dependencies among the stages even a temporary output keeps its ordinary name
            // and stays out of the private directory.
            if (temporary && !(cl.stages & kOutputDependencies)) {
                // Named from the base, but in the run's own directory and
                // unique, so that equal base names and parallel builds never
                // meet, and nothing planted there is followed.
                auto key = std::make_pair(static_cast<const File *>(file), kind);
                auto it = gTemp.names.find(key);
                if (it == gTemp.names.end()) {
                    std::string stem = fileName;
                    size_t dot = stem.rfind('.');
                    if (!appended && dot != std::string::npos)
                        stem.resize(dot);
                    std::string made = NewTempName(stem.c_str(), dotted.c_str());
                    if (made.empty()) {
                        int err = errno ? errno : ENAMETOOLONG;
                        CLReportOSError(9, err, fileName, *TempOutputDirectory() ? TempOutputDirectory() : TempBase());
                        return false;
                    }
                    it = gTemp.names.emplace(key, made).first;
                }
                result = it->second;
                std::snprintf(name, OS_SPEC_FIELD, "%s", result.c_str());
            } else {
                size_t slash = result.rfind('/');
                size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
                size_t dot = result.rfind('.');
                size_t stemLen = result.size();
                // The dot counts only inside the last path component. For "a.b/main" the last dot
                // is at 1 and the name starts at 4, so nothing is cut and "o" gives "a.b/main.o",
                // not "a.o".
                if (!appended && dot != std::string::npos && dot >= nameStart)
                    stemLen = dot;
                // A name that is too long loses characters from its stem, so that the extension
                // still shows the kind of the file.
                if (stemLen + dotted.size() > size_t(OS_MAX_PATH))
                    stemLen = dotted.size() >= size_t(OS_MAX_PATH) ? 0 : size_t(OS_MAX_PATH) - dotted.size();
                std::snprintf(name, OS_SPEC_FIELD, "%.*s%s", int(stemLen), result.c_str(), dotted.c_str());
            }
        }
    }

    if (!(file->outputsRequested & kind) && !(file->outputsTemporary & kind))
        return true;

    OSSpec spec;
    const OSPathSpec *dir = &gTarg->outputDirectory;
    // outfss still holds the output named before this one, so the dependency file lands in its
    // folder. WriteDependencies names the object first for that reason.
    if (kind == kOutputDependencies && cp.depsNextToOutput)
        dir = &file->outfss.path;
    if (int err = OS_MakeSpecWithPath(dir, name, cp.relPathInOutputDir != 0, &spec, nullptr)) {
        CLReportOSError(9, err, name, dir->s);
        return false;
    }
    // There is one outfss for all kinds, and naming another kind replaces it. An output has to be
    // written before the next one is named.
    file->outfss = spec;
    // No output ever replaces a source: the file's own or any other of the
    // project.
    if (OS_EqualSpec(&spec, &file->srcfss) || OutputIsProjectSource(&spec)) {
        // A generated name that hits a source drops the output without a word and still answers
        // true, while a name that was given is an error. outfss names the source at this point, so
        // writers must go by the bits and not by the spec.
        file->outputsRequested &= uint16_t(~kind);
        file->outputsTemporary &= uint16_t(~kind);
        if (given) {
            CLReportError(102, file->filename);
            return false;
        }
    }
    return true;
}

// The text comes from textdata or, failing that, from the plug-in's file in showfss. It goes to
// the gathered makefile, to outfss when the kind is requested, or else to standard output.
// textdata is used up: it is freed and reset whether or not the writing worked.
bool WriteTextOutput(File *file, uint16_t kind, OSType creator, OSType type)
{
    const CmdLinePanel &cl = gPanels.cmdline;
    const CmdLineCompilerPanel &cp = gPanels.compiler;
    OSHandle *text = file->textdata;
    OSHandle loaded{};
    bool fromFile = false;
    bool pluginFileExists = file->showfss.name.s[0] && OS_IsFile(&file->showfss);

    // Rules bound for the gathered file or for standard output are handled as text in memory, so
    // the plug-in's file is loaded first and then treated like a handed-over text.
    if (!text && kind == kOutputDependencies && !(cl.toDisk & kOutputDependencies) && pluginFileExists) {
        int err = 0;
        if (!ReadWholeFile(&file->showfss, &loaded, &err)) {
            char path[OS_SPEC_FIELD * 2];
            SpecPath(&file->showfss, path, sizeof path);
            CLReportOSError(93, err, path);
            return false;
        }
        text = &loaded;
        fromFile = true;
    }

    char outPath[OS_SPEC_FIELD * 2];
    SpecPath(&file->outfss, outPath, sizeof outPath);
    if (!text) {
        if (!pluginFileExists) {
            CLReportError(96, KindVerb(kind), file->filename);
            return false;
        }
        // With no text in memory the plug-in's file itself becomes the output. If the kind is not
        // requested, the file is shown and then removed, even when showing it failed.
        if (file->outputsRequested & kind) {
            if (cl.verbose >= 1)
                CLReport(15, outPath);
            if (int err = MovePluginOutput(&file->showfss, &file->outfss)) {
                CLReportOSError(8, err, outPath);
                return false;
            }
            OS_SetMacFileType(&file->outfss, creator, type);
            file->outputsWritten |= kind;
            return true;
        }
        int ok = CLShowTextFile(&file->showfss, false);
        RemovePluginFile(&file->showfss);
        return ok != 0;
    }

    bool ok = true;
    if (kind == kOutputDependencies && !(cl.toDisk & kOutputDependencies)) {
        if (cp.outMakefile[0]) {
            char name[sizeof cp.outMakefile + 1];
            PanelText(cp.outMakefile, sizeof cp.outMakefile, name);
            OSSpec spec;
            int err = OS_MakeFileSpec(name, &spec);
            if (err) {
                CLReportOSError(8, err, name);
                ok = false;
            } else if (OutputIsProjectSource(&spec)) {
                CLReportError(102, file->filename);
                ok = false;
            } else {
                // The first file with rules opens the output and later ones add to it. `open`
                // stays false when opening fails, so the next file tries again and this one
                // reports failure without putting any text.
                if (!gGathered.open) {
                    gGathered.open = CLOpenTextOutput(&spec, &gGathered.text) != 0;
                    gGathered.creator = creator;
                    gGathered.type = type;
                }
                ok = gGathered.open && CLPutTextOutput(&gGathered.text, text) != 0;
            }
        } else {
            ok = CLShowTextHandle(text, false) != 0;
        }
    } else if (file->outputsRequested & kind) {
        if (cl.verbose >= 1)
            CLReport(15, outPath);
        ok = CLSaveTextFile(&file->outfss, text, type, creator) != 0;
        // The bit is set after success alone, so it can be read as "the file is on disk".
        if (ok)
            file->outputsWritten |= kind;
    } else {
        ok = CLShowTextHandle(text, false) != 0;
    }

    // `loaded` is a local record, so only its bytes are freed here; FreeTextOutput would also free
    // the record.
    if (fromFile) {
        OS_FreeHandle(&loaded);
        RemovePluginFile(&file->showfss);
    } else {
        FreeTextOutput(file);
    }
    return ok;
}

// The plug-in does the writing. The outputsWritten bit is left to the caller, and StoreObjectData
// sets it after a true answer.
bool WriteObjectFile(File *file, OSType creator, OSType type)
{
    if (!file->objectdata || !file->compiler)
        CLFatalError("Assertion failed: %s (%s)\n", "file->objectdata && file->compiler", "Src/CLWriteObjectFile");
    char path[OS_SPEC_FIELD * 2];
    SpecPath(&file->outfss, path, sizeof path);
    if (gPanels.cmdline.verbose >= 1)
        CLReport(16, (file->outputsTemporary & kOutputObject) ? "temporary " : "", path);
    return Plugin_CL_WriteObjectFile(file->compiler, &file->srcfss, &file->outfss, creator, type, file->objectdata);
}

// The browse file lies beside the object, so outfss must already name the object. The last
// extension is replaced whether or not the new one has a dot: "main.o" becomes "main.brs" with
// "brs" and with ".brs".
bool WriteBrowseData(File *file, OSType creator, OSType type)
{
    char extBuf[16];
    const char *ext = BrowseExtension(file, extBuf);
    OSSpec spec = file->outfss;
    std::string dotted = ext[0] == '.' || !ext[0] ? std::string(ext) : std::string(".") + ext;
    std::string name = spec.name.s;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    name += dotted;
    // Checked before the copy into the spec, because snprintf would cut the name silently and the
    // data would go to another file.
    if (name.size() >= sizeof spec.name.s || std::strlen(spec.path.s) + name.size() > size_t(OS_MAX_PATH)) {
        CLReportOSError(9, 36, name.c_str(), spec.path.s);
        return false;
    }
    std::snprintf(spec.name.s, sizeof spec.name.s, "%s", name.c_str());
    if (OutputIsProjectSource(&spec)) {
        CLReportError(102, file->filename);
        return false;
    }
    char path[OS_SPEC_FIELD * 2];
    SpecPath(&spec, path, sizeof path);
    if (gPanels.cmdline.verbose >= 1)
        CLReport(17, path);
    OSHandle packed{};
    if (!file->browsedata || !Browser_PackBrowseFile(file->browsedata, &gBrowseTable, &packed))
        return false;
    bool ok = CLSaveBinaryFile(&spec, type, creator, &packed) != 0;
    OS_FreeHandle(&packed);
    return ok;
}

// Runs once per file: after a success the outputsWritten bit makes further calls return at once. A
// file with neither object nor browse data has nothing to store and counts as done. Storing must
// come before FlushObjectData takes the data away.
bool StoreObjectData(File *file)
{
    const CmdLineCompilerPanel &cp = gPanels.compiler;
    if (file->outputsWritten & kOutputObject)
        return true;
    if (file->objectFlushed)
        CLInternalError(__FILE__, __LINE__, "Object data flushed before storing?\n");
    if (!file->objectdata && !file->browsedata)
        return true;
    if (!MakeOutputFileName(file, kOutputObject))
        return false;
    // The naming can succeed and still decide that no object file is wanted; the bits tell.
    if (!(file->outputsRequested & kOutputObject) && !(file->outputsTemporary & kOutputObject))
        return true;
    if (file->recordbrowseinfo) {
        if (!file->browsedata) {
            char path[OS_SPEC_FIELD * 2];
            SpecPath(&file->srcfss, path, sizeof path);
            CLReportError(101, Plugin_GetDropInName(file->compiler), path);
            return false;
        }
        // Browse data follows objects that are wanted on disk; for an object made only as a
        // temporary it is not written.
        if ((gPanels.cmdline.toDisk & kOutputObject) && cp.browserEnabled &&
            !WriteBrowseData(file, cp.brsFileCreator, cp.brsFileType))
            return false;
    }
    if (file->objectFlushed)
        CLInternalError(__FILE__, __LINE__, "Object data is flushed");
    // Browse data without object data still marks the kind as written, so the file is not handled
    // a second time.
    if (!file->objectdata) {
        file->outputsWritten |= kOutputObject;
        return true;
    }
    const ObjectFlags *of = Plugin_CL_GetObjectFlags(file->compiler);
    // A nonzero panel value wins over the compiler's flags, and without either the type stays 0.
    OSType creator = cp.objFileCreator ? cp.objFileCreator : of ? of->objFileCreator : 0;
    OSType type = cp.objFileType ? cp.objFileType : of ? of->objFileType : 0;
    if (!WriteObjectFile(file, creator, type))
        return false;
    file->outputsWritten |= kOutputObject;
    return true;
}

// `open` is cleared before closing, so a second call, such as the one at exit, does nothing. A
// discarded output answers true whatever the close returns; a kept one answers false when the
// close gives 0.
bool FinishDependencyOutput(bool keep)
{
    if (!gGathered.open)
        return true;
    gGathered.open = false;
    return CLCloseTextOutput(&gGathered.text, keep, gGathered.type, gGathered.creator) != 0 || !keep;
}

bool WriteDependencies(File *file, bool sendRequest)
{
    const CmdLinePanel &cl = gPanels.cmdline;
    // The compiler gets a request of its own only in a run that neither preprocesses nor makes
    // objects. Otherwise the dependency list is used as it stands.
    if (!(cl.stages & (kOutputPreprocessed | kOutputObject)) && sendRequest &&
        !SendCompilerRequest(file->compiler, file, 8))
        return false;
    // The object is named before the rule is built, which sets outfss; with depsNextToOutput the
    // dependency file takes its folder from there.
    if (!MakeOutputFileName(file, kOutputObject))
        return false;
    OSHandle *text = static_cast<OSHandle *>(xcalloc("dependency list", sizeof(OSHandle)));
    if (OS_NewHandle(0, text) != 0) {
        std::fputs("\n*** Out of memory\n", stderr);
        std::exit(-23);
    }
    DepList_Write(&gTarg->incls, file, text);
    // Text left from an earlier step is dropped and the rule takes its place. WriteTextOutput
    // frees it from there, as does the failed naming below.
    FreeTextOutput(file);
    file->textdata = text;
    if (!MakeOutputFileName(file, kOutputDependencies)) {
        FreeTextOutput(file);
        return false;
    }
    const CmdLineCompilerPanel &cp = gPanels.compiler;
    const ObjectFlags *of = file->compiler ? Plugin_CL_GetObjectFlags(file->compiler) : nullptr;
    OSType creator = cp.depFileCreator ? cp.depFileCreator : of ? of->depFileCreator : 0;
    OSType type = cp.depFileType ? cp.depFileType : of ? of->depFileType : 0;
    return WriteTextOutput(file, kOutputDependencies, creator, type);
}

// State 2 relies on the outputsWritten bit, state 3 looks at the disk, and any other state answers
// false. This is more than a query: it may fill an empty outfss, which FlushObjectData and
// ReloadObjectData then use as the place of the copy.
bool ObjectDataMatchesDisk(File *file)
{
    uint16_t state = gPanels.cmdline.state;
    if (state == 2)
        return (file->dropinflags & kCompilerGeneratesCode) && file->objectdata && !file->objectFlushed &&
               (file->outputsWritten & kOutputObject);
    if (state != 3)
        return false;
    if (!(file->dropinflags & kCompilerGeneratesCode))
        return false;
    if (file->objectflags & kObjectFlagsGeneratesCode)
        return false;
    if (!file->outfilename[0] && (file->objectflags & kObjectFlagsGeneratesResources)) {
        // An importer's copy on disk is the file it imports, as it was named:
        // a file of the same name in the output's folder is another file.
        if (!file->outfss.name.s[0])
            file->outfss = file->srcfss;
        if (!OS_IsFile(&file->outfss))
            return false;
    } else if (!file->outfilename[0]) {
        OSSpec spec;
        if (OS_MakeSpecWithPath(&gTarg->outputDirectory, file->filename, false, &spec, nullptr) != 0 ||
            !OS_IsFile(&spec))
            return false;
        // A flushed copy is reloaded from the file it matches.
        if (!file->outfss.name.s[0])
            file->outfss = spec;
    }
    // Data that is no resource has to equal the file byte for byte. For resources, and when no
    // data is in memory, it is enough that the steps above did not refuse.
    if (!(file->objectflags & kObjectFlagsGeneratesResources) && file->objectdata && !file->objectFlushed) {
        OSHandle disk{};
        int err = 0;
        if (!ReadWholeFile(&file->outfss, &disk, &err))
            return false;
        uint32_t size = 0;
        OS_GetHandleSize(file->objectdata, &size);
        // The size test spares memcmp a null pointer when both sides are empty.
        bool same = disk.size == size && (size == 0 || std::memcmp(disk.data, file->objectdata->data, size) == 0);
        if (disk.data)
            OS_FreeHandle(&disk);
        return same;
    }
    return true;
}

// The match is tested before anything is freed, since afterwards the file on disk is the sole
// copy. Nothing happens when there is no data or it is already flushed.
void FlushObjectData(File *file)
{
    if (file->objectFlushed || !file->objectdata || !ObjectDataMatchesDisk(file))
        return;
    if (gPanels.cmdline.verbose >= 3) {
        char path[OS_SPEC_FIELD * 2];
        SpecPath(&file->outfss, path, sizeof path);
        CLReport(107, path);
    }
    File_FreeHandedOverHandle(file->objectdata);
    // The null pointer and the flag change together: objectFlushed means that objectdata is gone
    // and that outfss names the file to reload.
    file->objectdata = nullptr;
    file->objectFlushed = 1;
}

// False without a message means that the data was not flushed. After a failure objectFlushed stays
// set, so a later call can try again.
bool ReloadObjectData(File *file)
{
    if (!file->objectFlushed)
        return false;
    char path[OS_SPEC_FIELD * 2];
    SpecPath(&file->outfss, path, sizeof path);
    if (gPanels.cmdline.verbose >= 3)
        CLReport(108, path);
    int fd = -1;
    int err = OS_Open(&file->outfss, OS_OPEN_READ, &fd);
    uint32_t size = 0;
    if (!err)
        err = OS_GetSize(fd, &size);
    // An archive passed on as a resource is reloaded as its signature alone.
    // A small file is read whole and the signature tested on the bytes read;
    // a large one is tested before it is read.
    constexpr uint32_t kWholeReadLimit = 65536;
    // Applies in state 3 to resource files of at least 8 bytes. An archive of 5000 bytes is read
    // whole and then shrunk to 8; one of 100000 bytes has its first 8 bytes tested and just those
    // are loaded; a file of 100000 bytes that is no archive is loaded in full.
    bool archiveTest =
        !err && gPanels.cmdline.state == 3 &&
        ((file->mappingflags & kMappingResourceFile) || (file->objectflags & kObjectFlagsGeneratesResources)) &&
        size >= 8;
    if (archiveTest && size > kWholeReadLimit) {
        archiveTest = false;
        char magic[8];
        uint32_t count = 8;
        err = OS_Read(fd, magic, &count);
        if (!err && count == 8 && std::memcmp(magic, "!<arch>\n", 8) == 0)
            size = 8;
        // The test has moved the file position by 8 bytes, and the load below must start at the
        // beginning.
        if (!err)
            err = OS_Seek(fd, OS_SEEK_SET, 0);
    }
    OSHandle *h = nullptr;
    if (!err) {
        h = static_cast<OSHandle *>(nmalloc(sizeof(OSHandle)));
        if (!h || OS_NewHandle(size, h) != 0) {
            xfree(h);
            if (fd >= 0)
                OS_Close(fd);
            CLReportError(95);
            return false;
        }
        uint32_t count = size;
        if (size)
            err = OS_Read(fd, OS_LockHandle(h), &count);
        // The count is compared first, so the signature is looked for only in bytes that were
        // really read.
        if (!err && count == size && archiveTest && std::memcmp(OS_LockHandle(h), "!<arch>\n", 8) == 0)
            err = OS_ResizeHandle(h, 8);
        OS_UnlockHandle(h);
        // `size` and `count` still hold the amounts of the read and not the shrunk length, so an
        // archive cut to 8 bytes does not look like a short read.
        if (!err && count != size)
            err = EIO;
        if (err) {
            OS_FreeHandle(h);
            xfree(h);
            h = nullptr;
        }
    }
    if (fd >= 0)
        OS_Close(fd);
    if (err) {
        CLReportOSError(109, err, path);
        return false;
    }
    file->objectdata = h;
    file->objectFlushed = 0;
    return true;
}
