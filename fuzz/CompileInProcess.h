// What the fuzz targets that run qzcomp in process share: a scratch folder
// for the input, the object and the messages, one compile with the tool's
// own main and the check that a compile ended as a compile should.
#pragma once

#include "Src/CLMain.h"

#include <sanitizer/common_interface_defs.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {
struct Scratch {
    std::string dir, source, object, messages;
    int savedStdout = -1, savedStderr = -1;
};

inline Scratch &TheScratch()
{
    static Scratch s = [] {
        Scratch made;
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qz-fuzz-qzcomp-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            std::abort();
        made.dir = buffer.data();
        made.source = made.dir + "/input.c";
        made.object = made.dir + "/input.obj";
        made.messages = made.dir + "/messages.txt";
        // The compiler reports on the standard streams; the sanitizers and
        // the fuzzer keep reporting on the standard error the run began with.
        made.savedStdout = dup(1);
        made.savedStderr = dup(2);
        __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<std::intptr_t>(made.savedStderr)));
        std::atexit([] {
            Scratch &s = TheScratch();
            std::remove(s.source.c_str());
            std::remove(s.object.c_str());
            std::remove(s.messages.c_str());
            rmdir(s.dir.c_str());
        });
        return made;
    }();
    return s;
}

// What one qzcomp run printed, and its status.
struct Run {
    int status;
    std::string output;
};

inline Run Compile(const Scratch &s, std::vector<std::string> args)
{
    std::FILE *messages = std::fopen(s.messages.c_str(), "w+");
    if (!messages)
        std::abort();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(fileno(messages), 1);
    dup2(fileno(messages), 2);
    // The tool looks for its own executable by the name it was started as.
    static const std::string self = [] {
        char path[4096];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, std::size_t(n)) : std::string("qzcomp");
    }();
    args.insert(args.begin(), self);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Run run{CLMain(static_cast<int>(args.size()), argv.data(), "", ""), {}};
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(s.savedStdout, 1);
    dup2(s.savedStderr, 2);
    std::rewind(messages);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, messages)) > 0;)
        run.output.append(chunk, n);
    std::fclose(messages);
    return run;
}

// Whether a line of the output starts an internal error report, bare or
// as a message ("#   " before it). The source lines quoted in messages
// start with their number, so the input cannot fake one.
inline bool ReportsInternalError(const std::string &output)
{
    static const std::string kReport = "internal compiler error";
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        std::size_t text = at;
        if (text < end && output[text] == '#')
            ++text;
        while (text < end && output[text] == ' ')
            ++text;
        if (output.compare(text, kReport.size(), kReport) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

inline void Check(const Run &run, const char *how)
{
    if ((run.status == 0 || run.status == 1) && !ReportsInternalError(run.output))
        return;
    std::fprintf(stderr, "qzcomp %s: status %d\n%s\n", how, run.status, run.output.c_str());
    __builtin_trap();
}

}  // namespace fuzz
