// Exception tables. Which sections hold them is decided here; their dump
// is a stand-in that reports "not implemented".
#include <cstring>

#include "BackEnd/x86/Linker/DumpParts.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

bool Named(const COFFReadSection *s, const char *name)
{
    return s && s->name && std::strcmp(s->name->text, name) == 0;
}

}  // namespace

bool Dump_IsExceptionSection(const COFFReadSection *section)
{
    if (Named(section, ".exc$BBB"))
        return true;
    if (!Named(section, ".rdata"))
        return false;
    // An .rdata section that an exception table's relocation points into.
    const COFFReader *r = &gDump.reader;
    for (uint32_t n = 1; n <= r->sectionsRead; n++) {
        const COFFReadSection *s = r->sections[n];
        if (!Named(s, ".exc$BBB") || !s->relocs)
            continue;
        for (uint32_t i = 0; i < s->relocCount; i++) {
            uint32_t index = s->relocs[i].symbolIndex;
            if (index < r->symbolEntries && r->symbols[index] &&
                r->symbols[index]->section == int16_t(section->number))
                return true;
        }
    }
    return false;
}

void Dump_DumpExceptionTable(const COFFReadSection *section)
{
    // stand-in
    Dump_Print("\n\n\t\t\t*** EXCEPTION TABLE (%s #%d) ***\n\n", section->name ? section->name->text : "",
               int(section->number));
    Dump_Error("exception table dump: not implemented");
}
