// Source lines between the code lines of a listing. Stand-in: the source
// interleaving is not built yet; an object that carries line information
// gets one "not implemented" line in its dump, and no source is printed.
#include <cstring>

#include "BackEnd/x86/Linker/DumpParts.h"
#include "FrontEnd/Common/NameTable.h"

void Dump_StartSourceInterleaving() {}

void Dump_EndSourceInterleaving() {}

void Dump_PrepareLineInfo(const DumpObjectDescription *)
{
    // stand-in
    const COFFReader *r = &gDump.reader;
    for (uint32_t n = 1; n <= r->sectionsRead; n++) {
        const COFFReadSection *s = r->sections[n];
        if (s->lineCount || (s->name && std::strcmp(s->name->text, ".debug$S") == 0)) {
            Dump_Warning("source interleaving: not implemented");
            return;
        }
    }
}

void Dump_SeekTextSection(const COFFReadSection *) {}

void Dump_EmitSourceBlock(uint32_t, void (*)(const char *format, ...)) {}
