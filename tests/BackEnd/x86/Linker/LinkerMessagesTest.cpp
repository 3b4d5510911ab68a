// The "Linker Errors" list: 133 numbers, the unused ones empty, texts with
// their line breaks and quotes as the reports print them.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "BackEnd/x86/Linker/LinkerMessages.h"

namespace {

// The count and the numbers without a text are checked first, then sample texts picked from both
// ends and the middle of the list.
TEST(LinkerMessagesTest, NumbersAndTexts)
{
    int count = 0;
    // The walk ends at a null pointer, so an unused number has to hold an empty string; a null
    // there would cut the count short.
    while (Linker_Messages[count])
        count++;
    ASSERT_EQ(count, kLinkerMessageCount);
    // Message numbers start at 1 and the array at 0: text(133) reads element 132.
    auto text = [](int n) { return std::string(Linker_Messages[n - 1]); };
    for (int unused : {51, 52, 53, 133})
        EXPECT_EQ(text(unused), "") << unused;
    EXPECT_EQ(text(1), "Out of memory");
    EXPECT_EQ(text(2).rfind("Internal linker error", 0), 0u);
    EXPECT_EQ(text(2).back(), ':');
    EXPECT_EQ(text(10), "Cannot locate library \"%s\" specified in #pragma comment(lib,...)\nreferenced from %s");
    EXPECT_EQ(text(92), "Unknown command");
    EXPECT_EQ(text(114), "%s not implemented");
    EXPECT_EQ(text(128), "Invalid object '%s': %s");
    EXPECT_EQ(text(132), "Possible corruption:  explicitly-specified library '%s'\nand default library '%s.lib' were "
                         "both linked into the executable;\neither remove the library from the project or disable "
                         "option 'Use default libraries'");
}

}  // namespace
