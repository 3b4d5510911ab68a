/*
 * Checks the numbered driver messages and the functions that print them. The first tests read the
 * list directly and through the string table; the later ones call a reporting function inside
 * RunInChild and compare the captured standard output and standard error with exact text. Console
 * fills the global settings and registers the list, so it has to run in the child before a lookup
 * or a report by number. Error texts supplied by the system are written as markers in the expected
 * strings, and Expand replaces them just before the comparison.
 */
#include "Src/CLMessages.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Src/CLMain.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/OSLib/Posix.h"
#include "tests/Src/Envir/ChildRun.h"

namespace {

// The list as the tools ship it; number 87 has no text of its own.
const struct {
    // Message numbers start at 1, so number n is compared with array element n - 1.
    int number;
    // Compared character for character, conversions included. Turning a %ld into %d, for example,
    // fails the test, because callers pass arguments that have to match the conversion.
    const char *text;
} kExpectedTexts[] = {
    {1, "Could not get current working directory"},
    {2, "Cannot find my executable '%s'"},
    {3, "Could not initialize plugin '%s'"},
    {4, "The %s '%s' requires functionality not present in the command-line driver."},
    {5, "The command-line parser does not support these panels:"},
    {6, "\t%s\n"},
    {7, "Compiling function: '%s'"},
    {8, "Could not write file '%s'"},
    {9, "Could not write file '%s' in directory '%s'"},
    {10, "Write error on output (errno=%ld)"},
    {11, "Current working directory is too long"},
    {12, "Unknown filetype '%c%c%c%c', defaulting to '%s'"},
    {13, "%s:\ttype %s"},
    {14, "Storing output for '%s' in '%s'"},
    {15, "Writing text file '%s'"},
    {16, "Writing %sobject file '%s'"},
    {17, "Writing browse data '%s'"},
    {18, "Could not write %s '%s' (error %ld)"},
    {19, "Deleting temporary file '%s'"},
    {20, "Could not resolve alias for '%s' (error %ld)"},
    {21, "%s:\t'%s'%s"},
    {22, "File '%s' has browse fileID %d"},
    {23, "Can't locate directory '%s'"},
    {24, "  %8.2f seconds to %s %s%s%s"},
    {25, "  %8d lines compiled"},
    {26, "  %8d %s code\n  %8d %s init'd data\n  %8d %s uninit'd data"},
    {27, "  %8d total %s code\n  %8d total %s init'd data\n  %8d total %s uninit'd data"},
    {28, "File '%s' is not compilable source, target object data, or command file; ignoring"},
    {29, "All specified files were ignored"},
    {30, "Compiling: '%s'"},
    {31, "Compiling: '%s' with '%s'"},
    {32, "Precompiling: '%s'"},
    {33, "Precompiling: '%s' with '%s'"},
    {34, "Preprocessing: '%s'"},
    {35, "Preprocessing: '%s' with '%s'"},
    {36, "Finding dependencies: '%s'"},
    {37, "Finding dependencies: '%s' with '%s'"},
    {38, "Importing: '%s'"},
    {39, "Importing: '%s' with '%s'"},
    {40, "Linking project"},
    {41, "Linking project with '%s'"},
    {42, "Pre-linking project"},
    {43, "Pre-linking project with '%s'"},
    {44, "Post-linking project"},
    {45, "Post-linking project with '%s'"},
    {46, "Disassembling: '%s'"},
    {47, "Disassembling: '%s' with '%s'"},
    {48, "Syntax checking: '%s'"},
    {49, "Syntax checking: '%s' with '%s'"},
    {50, "Getting target info from '%s'"},
    {51, "Initializing '%s'"},
    {52, "Terminating '%s'"},
    {53, "'%s' cannot preprocess, skipping '%s'"},
    {54, "'%s' cannot precompile, skipping '%s'"},
    {55, "'%s' cannot generate code, skipping '%s'"},
    {56, "'%s' has no object code to disassemble"},
    {57, "'%s' cannot disassemble, skipping '%s'"},
    {58, "Neither '%s' nor '%s' can disassemble, skipping '%s'"},
    {59, "No precompiled header name given, '%s' assumed"},
    {60, "Precompile target '%s' given on command line; source-specified name '%s' ignored"},
    {61, "Writing precompiled %s file '%s'"},
    {62, "Reading precompiled %s file '%s'"},
    {63, "Cannot %s memory for %s"},
    {64, "Files/directories must have length <= %ld characters;\n'%s' not accepted"},
    {65, "Guessed linker name '%s' from compiler name '%s'"},
    {66, "Can't find %s '%s' in path"},
    {67, "Calling %s '%s'"},
    {68, "Can't execute %s '%s' (%s)"},
    {69, "%s '%s' returned with exit code %d"},
    {70, "Too many errors printed, aborting program"},
    {71, "Too many errors printed, suppressing errors for current file"},
    {72, "Too many warnings printed, suppressing warnings for current file"},
    {73, "No %s mapping matches '%s' (unrecognized file contents or filename extension); %s"},
    {74, "No plugin or target matches the file '%s', ignoring"},
    {75, "File '%s' cannot be handled by this tool, ignoring"},
    {76, "File '%s' does not match the active target"},
    {77, "Adding%s:\t'%s'"},
    {78, "Creating new overlay '%s' in group '%s'"},
    {79, "Creating new overlay group '%s' at addr %08X:%08X"},
    {80, "File '%s' cannot be added to overlay group; define an overlay in the group first"},
    {81, "Cannot create virtual export file '%s' (from '-export name,...')"},
    {82, "Too many %s defined; at most %d%s is allowed"},
    {83, "Loading preference panel '%s'"},
    {84, "%s:"},
    {85, "\t%s%s"},
    {86, "Already defined %s search path; '%s' added after other paths"},
    {87, ""},
    {88, "The plugin '%s' (version '%s') cannot be used:\n%s"},
    {89, "Plugin '%s' has already been registered"},
    {90, "Preferences for '%s' have already been registered"},
    {91, "Preferences for '%s' not found"},
    {92, "Some preferences needed by the plugin '%s' have not been registered"},
    {93, "Could not load file '%s'"},
    {94, "Could not find change current working directory to '%s'"},
    {95, "Out of memory"},
    {96, "The tool did not produce any output while %s the file '%s'"},
    {97, "The filename '%s' is invalid"},
    {98, "The %slinker for this target was not found"},
    {99, "%s\n%s (OS error %d)"},
    {100, "%s\n%s (error %d)"},
    {101, "Note:  '%s' did not generate any browse information \nfor '%s'; no browser output generated"},
    {102, "Source and specified output for the file '%s' are identical; no output will be generated"},
    {103, "More than one output filename specified for '%s'; ignoring '%s'"},
    {104, "Pref panel data for '%s' is out-of-date or invalid"},
    {105, "Changing primary user access path to '%s'"},
    {106, "The linker does not expect duplicate files; ignoring repeated '%s'"},
    {107, "Flushing object data for '%s'"},
    {108, "Retrieving object data for '%s'"},
    {109, "Object data for '%s' could not be reloaded from disk"},
    {110, "Plugin wrote text file to '%s'"},
    {111, "Error initializing socket (%d)"},
    {112, "Include file cache info: %d files, %d locked, %d bytes / %d PCHs, %d locked, %d bytes"},
    {113, "Sending build engine request '%s' to '%s'"},
    {114, ""},
};

// Prepares the globals that a report reads. The program name shows up in the expected prefixes,
// such as "qzcomp: " in the gcc style, and the style selects the layout. It changes process-wide
// state, so the tests here call it inside the child.
void Console(uint16_t style)
{
    gMain.programName = "qzcomp";
    gPanels.environment.cols = 80;
    gPanels.cmdline.msgStyle = style;
    // Without this registration a lookup by list id has nothing to find. The list name given here
    // is also quoted in the two out-of-range cases of kReportCases.
    StaticStrings_Add(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings);
}

// Pins the list in both length and wording, so adding or changing a message means changing
// kExpectedTexts as well.
TEST(CommandLineStrings, HoldsEveryTextByNumber)
{
    size_t count = 0;
    // A null pointer ends the list. Texts 87 and 114 are empty strings, not null pointers, so the
    // count runs past them.
    while (CLCommandLineStrings[count])
        count++;
    // An assertion rather than an expectation: a shorter list would make the loop below index
    // beyond its end.
    ASSERT_EQ(count, 114u);
    for (const auto &e : kExpectedTexts) {
        SCOPED_TRACE(e.number);
        EXPECT_STREQ(CLCommandLineStrings[e.number - 1], e.text);
    }
}

// Fetches texts by list id instead of from the array, which checks the registration and the
// one-based numbering together.
TEST(CommandLineStrings, LookupGoesThroughTheStringTable)
{
    ChildResult r = RunInChild([] {
        Console(messagestyleStd);
        // Takes the first text, one from the middle, the last one with words and the empty one
        // that closes the list.
        for (int n : {1, 70, 113, 114}) {
            // Room for a length byte and up to 255 characters, the largest string that a one-byte
            // length can describe.
            unsigned char text[256];
            GetIndString(text, kCommandLineStringsID, int16_t(n));
            // The first byte is the length, so the precision limits the output and no terminator
            // is relied on. For 114 the length is 0 and the line is just "114:". Passing the text
            // as an argument keeps the '%s' in 113 from being taken as a conversion.
            std::printf("%d:%.*s\n", n, int(text[0]), reinterpret_cast<const char *>(text + 1));
        }
    });
    EXPECT_EQ(r.out, "1:Could not get current working directory\n70:Too many errors printed, aborting program\n"
                     "113:Sending build engine request '%s' to '%s'\n114:\n");
}

// One report and what it has to leave on both streams. Checking the two together catches a message
// that goes to the wrong one.
struct ReportCase {
    const char *name;
    uint16_t style;
    // A plain function pointer, so the lambdas in the table cannot capture; their arguments have
    // to be literals.
    void (*report)();
    const char *out;
    const char *err;
};

// Errors and warnings go to standard error, status reports to standard output. In the std style a
// "#   " prefix is put on each line of the text: message 26 with 10 gives the prefix, the two
// spaces of the text itself and 10 padded to eight columns. Out-of-range numbers print a bracketed
// notice instead of a text: 0 is shown as index -1, while 115, one past the end, is shown as 115.
// For the C and OS errors the second argument is the error code, and the message's own arguments
// follow it.
const ReportCase kReportCases[] = {
    {"error, std", messagestyleStd, [] { CLReportError(8, "out.o"); }, "",
     "### qzcomp Driver Error:\n#   Could not write file 'out.o'\n"},
    {"warning, std", messagestyleStd, [] { CLReportWarning(2, "qzcomp"); }, "",
     "### qzcomp Driver Warning:\n#   Cannot find my executable 'qzcomp'\n"},
    {"status, std", messagestyleStd, [] { CLReport(31, "a.c", "C/C++ Compiler"); },
     "#   Compiling: 'a.c' with 'C/C++ Compiler'\n", ""},
    {"multi-line text, std", messagestyleStd, [] { CLReport(26, 10, "bytes", 20, "bytes", 30, "bytes"); },
     "#           10 bytes code\n#           20 bytes init'd data\n#           30 bytes uninit'd data\n", ""},
    {"error, gcc", messagestyleGCC, [] { CLReportError(8, "out.o"); }, "", "qzcomp: Could not write file 'out.o'\n"},
    {"warning, gcc", messagestyleGCC, [] { CLReportWarning(89, "x"); }, "",
     "qzcomp: warning: Plugin 'x' has already been registered\n"},
    {"error, mpw", messagestyleMPW, [] { CLReportError(23, "dir"); }, "",
     "### qzcomp Driver Error:\n#   Can't locate directory 'dir'\n"},
    {"error, IDE", messagestyleIDE, [] { CLReportError(23, "dir"); }, "", "   Error : Can't locate directory 'dir'\n"},
    {"error, parseable", messagestyleParseable, [] { CLReportError(23, "dir"); }, "",
     "qzcomp|Driver|Error\n>Can't locate directory 'dir'\n"},
    {"error, msvs", messagestyleMSVS, [] { CLReportError(23, "dir"); }, "",
     "Command line error: Can't locate directory 'dir'\n"},
    {"number 0", messagestyleGCC, [] { CLReportError(0); }, "",
     "qzcomp: [Illegal string index #-1 in list 'Command-line strings' (12000)]\n"},
    {"number past the list", messagestyleGCC, [] { CLReportError(115); }, "",
     "qzcomp: [String #115 not found in resource 'Command-line strings' (12000)]\n"},
    {"C error", messagestyleStd, [] { CLReportCError(10, 28, 28L); }, "",
     "### qzcomp Driver Error:\n#   Write error on output (errno=28)\n#   \n#   $ERR28 (error 28)\n"},
    {"OS error", messagestyleStd, [] { CLReportOSError(93, 2, "f.c"); }, "",
     "### qzcomp Driver Error:\n#   Could not load file 'f.c'\n#   \n#   $OSERR2 (OS error 2)\n"},
};

// Puts the system's wording in place of the markers at run time, since that wording differs
// between platforms. The text is taken by value, so the table entry stays as it is.
std::string Expand(std::string text)
{
    auto subst = [&](const std::string &key, const std::string &value) {
        // Searches from the start after each replacement until the key is gone. A replacement
        // value must therefore not contain its own key, or the loop would not end.
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    };
    subst("$ERR28", std::strerror(28));
    subst("$OSERR2", OS_GetErrText(2));
    return text;
}

// Runs one child per table row, so the style and registration made for one row cannot affect the
// next.
TEST(ReportByNumber, GoesThroughTheStylesWithoutPluginOrPosition)
{
    for (const ReportCase &c : kReportCases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            Console(c.style);
            c.report();
        });
        // Both streams go through Expand; a text without markers comes back unchanged.
        EXPECT_EQ(r.out, Expand(c.out));
        EXPECT_EQ(r.err, Expand(c.err));
    }
}

// Guards against a fixed-size buffer or a one-byte length cutting a message short.
TEST(ReportByNumber, LongTextIsPrintedWhole)
{
    // 1 + 400 + 6 = 407 characters, more than the 255 a length-prefixed string can hold and far
    // wider than the 80 columns set by Console.
    std::string path = "/" + std::string(400, 'p') + "/out.o";
    ChildResult r = RunInChild([&] {
        Console(messagestyleMSVS);
        // The expected text is a single unbroken line, so wrapping at the console width has to be
        // off.
        gPanels.cmdline.noWrapOutput = 1;
        CLReportError(8, path.c_str());
    });
    EXPECT_EQ(r.err, "Command line error: Could not write file '" + path + "'\n");
}

// An internal error is reported and the program carries on: the line printed afterwards and exit
// code 0 show that control came back.
TEST(LastResortPrinters, InternalErrorReturns)
{
    ChildResult r = RunInChild([] {
        // The first two arguments become the bracketed position, [Src/CLFileOps:120]; the rest is
        // a format with its values.
        CLInternalError("Src/CLFileOps", 120, "bad kind %d", 7);
        std::printf("went on\n");
    });
    EXPECT_EQ(r.ExitCode(), 0);
    EXPECT_EQ(r.err, "INTERNAL ERROR [Src/CLFileOps:120]:\nbad kind 7\n");
    EXPECT_EQ(r.out, "went on\n");
}

// A fatal error ends the process inside the call. Status 133 and the empty standard output
// together show that the statement after it did not run.
TEST(LastResortPrinters, FatalErrorEndsWithStatus133)
{
    ChildResult r = RunInChild([] {
        CLFatalError("Could not initialize %s", "resource strings");
        std::printf("not reached\n");
    });
    EXPECT_EQ(r.ExitCode(), 133);
    EXPECT_EQ(r.err, "FATAL ERROR:\nCould not initialize resource strings\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
