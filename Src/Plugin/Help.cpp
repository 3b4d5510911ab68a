#include "Src/Plugin/Help.h"

#include <cstring>
#include <string>

#include "Src/Library/ParserHelpers.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/Option.h"

// Each list's heading line and the names of its visible options, one a line.
int Help_Dispatch()
{
    std::string text;
    for (int i = 0; i < Options_ListCount(); i++) {
        OptionList* list = Options_ListAt(i);
        if (list->header) {
            const char* end = std::strchr(list->header, '\n');
            text.append(list->header, end ? size_t(end - list->header) : std::strlen(list->header));
            text += '\n';
        }
        for (Option** o = list->options; o && *o; o++) {
            if (!(*o)->names[0] || ((*o)->flags & OF_SECRET))
                continue;
            char names[1024];
            FormatOptionNames((*o)->names, names, sizeof names, OPTNAMES_OPTION_CHAR);
            text += '\t';
            text += names;
            text += '\n';
        }
        text += '\n';
    }
    Handle h = NewHandle(0);
    if (!h)
        return 0;
    PtrAndHand(text.data(), h, uint32_t(text.size()));
    DisplayTextHandle(nullptr, h);
    DisposeHandle(h);
    return 1;
}
