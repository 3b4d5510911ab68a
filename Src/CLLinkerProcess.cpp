/*
 * Runs linkers, pre-linkers and post-linkers as separate programs and looks after the object files
 * written only for them. ExecuteLinker finds the program, builds its arguments from the early
 * switches, the arguments collected by the parser and the files to work on, then runs it and turns
 * its exit status into a result. MarkTemporaryObjects has to run before the objects are written
 * and DeleteTemporaryObjects after the last tool has read them, because the second acts on output
 * bits that the first sets in each File.
 */
#include "Src/CLLinkerProcess.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLWriteObjectFile.h"
#include "Src/Envir/CLIO.h"
#include "Src/Library/PluginAPI.h"
#include "Src/OSLib/OutputFile.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

namespace {

// A flags word with neither bit set means the main linker.
constexpr uint32_t kKindBits = kLinkerIsPreLinker | kLinkerIsPostLinker;

const char *KindText(uint32_t flags)
{
    if (flags & kLinkerIsPreLinker)
        return "pre-linker";
    if (flags & kLinkerIsPostLinker)
        return "post-linker";
    return "linker";
}

// A name with a '/' is taken as it is; any other is searched along PATH
// only, so a file of that name in the working directory is never run by
// accident.
bool FindProgram(const char *name, OSSpec *spec)
{
    if (!name || !*name)
        return false;
    if (std::strchr(name, '/'))
        return OS_FindProgram(name, spec) == 0 && OS_IsFile(spec);
    const char *list = std::getenv("PATH");
    if (!list)
        return false;
    std::string entries = list;
    size_t start = 0;
    // With "/bin:/usr/bin", 13 characters long, start takes the values 0, 5 and 14, and 14 ends
    // the loop.
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos)
            end = entries.size();
        std::string dir = entries.substr(start, end - start);
        start = end + 1;
        // By Unix convention an empty PATH entry means the working directory, which must not be
        // searched here.
        if (dir.empty())
            continue;
        if (dir.back() != '/')
            dir += '/';
        std::string candidate = dir + name;
        // Each candidate is tried in the caller's spec, so its content counts only when true is
        // returned.
        if (candidate.size() <= size_t(OS_MAX_PATH) && OS_MakeSpec(candidate.c_str(), spec, nullptr) == 0 &&
            OS_IsFile(spec) && access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::string Lower(const char *text)
{
    std::string s = text ? text : "";
    // The cast matters because tolower is undefined for negative values, and plain char may be
    // signed.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The arguments the parser collected for the registered linker plug-in of
// this kind.
const KXArgVector *CollectedArgs(uint32_t flags)
{
    // Both kind bits are compared, so flags with neither bit match only a main linker. The first
    // match wins, and the result points into gDriverLists, so the caller must not free it.
    for (int32_t i = 0; i < gDriverLists.numPlugins; i++) {
        const CLPluginInfo &info = gDriverLists.pluginInfo[i];
        if (info.plugintype == KXDROPINLINKERTYPE && (info.dropinflags & kKindBits) == (flags & kKindBits))
            return gDriverLists.pluginArgs ? &gDriverLists.pluginArgs[i] : nullptr;
    }
    return nullptr;
}

// Names and writes the file's object output if needed; false when that
// failed (reported).
bool ObjectPath(File *file, char *path, int size)
{
    // The name is made anew because outfss may still hold the path of another output, such as the
    // disassembly.
    if (!MakeOutputFileName(file, kOutputObject) || !StoreObjectData(file))
        return false;
    OS_SpecToString(&file->outfss, path, size);
    return true;
}

}  // namespace

// Stores a copy of the text and keeps the vector null-ended. With a count of 2, room is made for 4
// pointers: index 2 takes the text and index 3 the null.
void Args_Add(int *count, char ***vector, const char *text)
{
    *vector = static_cast<char **>(xrealloc("command-line arguments", *vector, sizeof(char *) * size_t(*count + 2)));
    (*vector)[*count] = text ? xstrdup(text) : nullptr;
    (*count)++;
    (*vector)[*count] = nullptr;
}

// Goes by the count, not the closing null, and resets both values so the pair can be filled again.
void Args_Free(int *count, char ***vector)
{
    if (*vector)
        for (int i = 0; i < *count; i++)
            xfree((*vector)[i]);
    xfree(*vector);
    *vector = nullptr;
    *count = 0;
}

// Derives a linker name from the driver's own: "nqzcc" becomes "nqzld" and "nqzc" becomes
// "nqzLink". The "cc" test has to come first, or "nqzcc" would turn into "nqzLinkc". When no
// pattern fits, out is left empty.
void GuessLinkerName(const char *ownName, char *out, int size)
{
    std::string name = Lower(ownName);
    for (const char *tool : {"cc", "pas", "asm"}) {
        size_t at = name.find(tool);
        if (at != std::string::npos) {
            name.replace(at, std::strlen(tool), "ld");
            std::snprintf(out, size_t(size), "%s", name.c_str());
            return;
        }
    }
    size_t at = name.find("qzc");
    if (at != std::string::npos) {
        name.replace(at + 2, 1, "Link");
        std::snprintf(out, size_t(size), "%s", name.c_str());
        return;
    }
    if (size > 0)
        out[0] = 0;
}

// With a file, the tool works on that file alone; with null, it gets the whole project, or the
// linked output if it is a post-linker. Returns 1 on success and 0, after a report, when the
// program is not found, cannot be run or exits with a nonzero code.
int ExecuteLinker(Plugin *tool, uint32_t dropinflags, File *file, const char *stdoutFile, const char *stderrFile)
{
    if (!(dropinflags & kDropInIsExecutableTool))
        CLFatalError("Assertion failed: %s (%s)\n", "dropinflags & isExecutableTool", "Src/CLLinkerProcess");
    const char *kind = KindText(dropinflags);
    bool mainLinker = !(dropinflags & kKindBits);
    const char *ownName = GetProgramName();
    const char *dropinName = Plugin_GetDropInName(tool);

    char optionName[65];
    std::snprintf(optionName, sizeof optionName, "%.64s", gPanels.compiler.linkerName);
    // The linker name option applies to the main linker only; pre-linkers and post-linkers are
    // looked up by their drop-in names.
    bool haveOption = mainLinker && optionName[0];

    OSSpec program;
    bool found = false;
    std::string firstCandidate;
    if (haveOption) {
        firstCandidate = optionName;
        found = FindProgram(optionName, &program);
    } else {
        if (ownName && Lower(ownName).rfind("nqz", 0) == 0) {
            std::string n = std::string("n") + dropinName;
            firstCandidate = n;
            found = FindProgram(n.c_str(), &program);
        }
        if (!found) {
            if (firstCandidate.empty())
                firstCandidate = dropinName;
            found = FindProgram(dropinName, &program);
        }
    }
    if (!found) {
        char guess[256];
        GuessLinkerName(ownName, guess, sizeof guess);
        if (!guess[0] || !FindProgram(guess, &program)) {
            CLReportError(66, kind, firstCandidate.c_str());
            return 0;
        }
        // A guess that replaces an explicitly named linker is reported at any verbosity; otherwise
        // it is mentioned only in verbose runs.
        if (haveOption) {
            CLReportWarning(66, kind, optionName);
            CLReport(65, guess, ownName);
        } else if (gPanels.cmdline.verbose >= 1) {
            CLReport(65, guess, ownName);
        }
    }

    int argc = 0;
    char **argv = nullptr;
    Args_Add(&argc, &argv, "");  // the program's path, once known
    for (EarlySwitch &sw : gEarlySwitches) {
        // A switch is passed on only if its handler accepts it when called with 0. Its value, if
        // any, follows as a separate argument.
        if (!sw.text || !sw.handler || !sw.handler(0, sw.value ? *sw.value : nullptr))
            continue;
        Args_Add(&argc, &argv, sw.text);
        if (sw.value && *sw.value)
            Args_Add(&argc, &argv, *sw.value);
    }
    const KXArgVector *collected = CollectedArgs(dropinflags);
    // Starts at 1 because slot 0 is the program name, which is already reserved above.
    if (collected)
        for (int32_t i = 1; i < collected->argc; i++)
            if (collected->argv[i])
                Args_Add(&argc, &argv, collected->argv[i]);

    int envc = 0;
    char **envp = nullptr;
    // word3 is read as a null-ended array of environment strings. If it yields none, OS_Execute is
    // given null instead of an empty vector.
    if (collected && collected->word3)
        for (char **e = static_cast<char **>(collected->word3); *e; e++)
            Args_Add(&envc, &envp, *e);

    char path[OS_SPEC_FIELD * 2];
    if (file) {
        if (file->sourceUsage & kActionLinkFile)
            Args_Add(&argc, &argv, file->filename);
        if ((file->objectUsage & kObjectToLinker) && ObjectPath(file, path, sizeof path))
            Args_Add(&argc, &argv, path);
        // Args_Add copied the object path, so both path and outfss can be reused here for the
        // disassembly name.
        if ((gPanels.cmdline.toDisk & kOutputDisassembly) && (file->objectUsage & kObjectCompiled) &&
            file->outfilename[0] && MakeOutputFileName(file, kOutputDisassembly)) {
            OS_SpecToString(&file->outfss, path, sizeof path);
            Args_Add(&argc, &argv, "-o");
            Args_Add(&argc, &argv, path);
        }
    } else if (dropinflags & kLinkerIsPostLinker) {
        if (gTarg->targetinfo && gTarg->targetinfo->outputType) {
            OS_SpecToString(&gTarg->targetinfo->outfile, path, sizeof path);
            Args_Add(&argc, &argv, path);
        }
    } else {
        int32_t count = Files_Count(&gTarg->files);
        // Arguments follow the project's file order, which is the link order.
        for (int32_t i = 0; i < count; i++) {
            File *f = Files_GetFile(&gTarg->files, i);
            if (!f)
                continue;
            if (f->sourceUsage & kActionLinkFile)
                Args_Add(&argc, &argv, f->filename);
            if (f->objectUsage & kObjectToLinker) {
                if (!ObjectPath(f, path, sizeof path))
                    break;
                Args_Add(&argc, &argv, path);
            }
        }
    }

    char programPath[OS_SPEC_FIELD * 2];
    OS_SpecToString(&program, programPath, sizeof programPath);
    xfree(argv[0]);
    argv[0] = xstrdup(programPath);

    if (gPanels.cmdline.verbose >= 1) {
        CLPrint("\nCommand line:\n");
        for (int i = 0; i < argc; i++) {
            // The quotes are for display only; the program receives each argument unquoted.
            if (std::strchr(argv[i], ' '))
                CLPrint("\"%s\" ", argv[i]);
            else
                CLPrint("%s ", argv[i]);
        }
        CLPrint("\n\n");
    }
    // Buffered text has to go out before the tool starts, or it could appear after the tool's own
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    if (gPanels.cmdline.verbose >= 1)
        CLReport(67, kind, programPath);
    std::fflush(stdout);
    std::fflush(stderr);

    int result = 1;
    int exitCode = 0;
    // A nonzero return means the program could not be run; one that ran and failed shows in
    // exitCode.
    if (int err = OS_Execute(&program, argv, envc ? envp : nullptr, stdoutFile, stderrFile, &exitCode)) {
        CLReportError(68, kind, programPath, OS_GetErrText(err));
        result = 0;
    } else if (exitCode != 0) {
        CLReportError(69, kind, programPath, exitCode);
        result = 0;
    }
    Args_Free(&argc, &argv);
    Args_Free(&envc, &envp);
    return result;
}

// Applies to linker-bound objects nobody asked to have on disk. With keepObjects they become
// requested outputs and stay; otherwise they are marked for later deletion.
int MarkTemporaryObjects()
{
    int32_t count = Files_Count(&gTarg->files);
    for (int32_t i = 0; i < count; i++) {
        File *f = Files_GetFile(&gTarg->files, i);
        if (!f || !(f->objectUsage & kObjectToLinker))
            continue;
        if ((gPanels.cmdline.toDisk & kOutputObject) || (f->outputsRequested & kOutputObject))
            continue;
        if (gPanels.compiler.keepObjects)
            f->outputsRequested |= kOutputObject;
        else
            f->outputsTemporary |= kOutputObject;
    }
    return 1;
}

int DeleteTemporaryObjects()
{
    int32_t count = Files_Count(&gTarg->files);
    for (int32_t i = 0; i < count; i++) {
        File *f = Files_GetFile(&gTarg->files, i);
        if (!f || !(f->objectUsage & kObjectToLinker))
            continue;
        // Both bits are needed: temporary without written means there is no file to delete, and
        // written without temporary means an object that has to be kept.
        if (!(f->outputsTemporary & kOutputObject) || !(f->outputsWritten & kOutputObject))
            continue;
        if (MakeOutputFileName(f, kOutputObject)) {
            char path[OS_SPEC_FIELD * 2];
            OS_SpecToString(&f->outfss, path, sizeof path);
            if (gPanels.cmdline.verbose >= 2)
                CLReport(19, path);
            OS_RemoveOwnFile(path);
        }
        // Cleared even if no name could be made, so a second call passes over this file.
        f->outputsTemporary &= uint16_t(~kOutputObject);
        f->outputsWritten &= uint16_t(~kOutputObject);
    }
    return 1;
}
