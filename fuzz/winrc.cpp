// libFuzzer target: any bytes as a resource script, compiled from memory.
// One included file ("inc.rc") holds the same bytes, so RCINCLUDE and
// include loops are reached too.
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Src/MacEmul/Memory.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzHost : public RCHost {
public:
    std::string text;

    bool MainFile(std::string *name, int *fileId, std::string *out) override
    {
        *name = "fuzz.rc";
        *fileId = 0;
        *out = text;
        return true;
    }
    bool FindFile(const char *name, bool, std::string *found, int *fileId, std::string *out, bool *already) override
    {
        // Only these two names resolve, and both give back the script itself with already left
        // false, so a script that includes either one reaches its own text again.
        if (std::string(name) != "inc.rc" && std::string(name) != "inc.h")
            return false;
        *found = name;
        *fileId = 1;
        *out = text;
        *already = false;
        return true;
    }
    // The first 500 reports return 0 and the 501st onwards 1. The count lives in the host, so it
    // restarts with each input.
    int Report(const RCDiagnostic &) override { return ++reports > 500; }
    int DisplayLines(std::int32_t) override { return 0; }
    std::string PrefixFileName() override { return std::string(); }
    std::uint8_t PreprocessMode() override { return 0; }
    bool Precompiling() override { return false; }

    int reports = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 65536)
        return 0;
    FuzzHost host;
    host.text.assign(reinterpret_cast<const char *>(data), size);
    // Starts null because a compile can succeed without giving a handle; one that is given is
    // disposed of here, so that repeated runs do not pile up memory.
    Handle out = nullptr;
    if (WinRC_CompileToHandle(host, &out) && out)
        DisposeHandle(out);
    return 0;
}
