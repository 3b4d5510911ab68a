// Entry of qzwinrc. Start-up, the driver loop and the tool's plug-in tables
// arrive with the framework's start-up code; until then the program only
// says that it cannot do anything yet.
#include <cstdio>

int main() {
    std::fputs("qzwinrc: the driver is not built yet\n", stderr);
    return 1;
}
