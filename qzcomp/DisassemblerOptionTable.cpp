// The "Disassembler Options" list of both command-line syntaxes. Its "show"
// keywords are the same in both; only the example in one help text differs.
#include "qzcomp/CompilerOptionTables.h"

#include "Src/Library/ParserHelpers.h"
#include "qzcomp/CompGlueHandlers.h"
#include "qzcomp/CompilerPanels.h"
#include "Src/Plugin/OptionTableMacros.h"

namespace {

// Show every disassembler section, or none.
int showAll(const char *, void *data, const char *, int)
{
    // The data pointer is used as a flag and its text is not read: r_show_none passes null and
    // gives 0, r_show_all passes a non-null pointer and gives 1.
    uint8_t v = data ? 1 : 0;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&DS);
    // Offsets 2 to 19 are 18 bytes, as many as the show fields that the records below set one by
    // one. The loop goes by position, not by name, so it depends on the layout of the panel:
    // adding, moving or widening a field there means checking both bounds. Bytes 0 and 1 keep
    // their values.
    for (int i = 2; i <= 19; ++i)
        bytes[i] = v;
    return 1;
}

constexpr uint32_t TLD = T_L | T_D;
R_CALL(r_show_none, showAll, nullptr, nullptr);
R_CALL(r_show_all, showAll, "", nullptr);
R_SET(r_show_code, DS.show_code, 1, nullptr);
R_SET(r_show_comments, DS.show_comments, 1, nullptr);
R_SET(r_show_data, DS.show_data, 1, nullptr);
R_SET(r_show_debug, DS.show_debug, 1, nullptr);
R_SET(r_show_exceptions, DS.show_exceptions, 1, nullptr);
R_SET(r_show_headers, DS.show_headers, 1, nullptr);
R_SET(r_show_sheaders, DS.show_section_headers, 1, nullptr);
R_SET(r_show_hex, DS.show_hex, 1, nullptr);
// No DS field is named here, unlike in the records around it.
LINKER_ONLY(r_show_names);
R_SET(r_show_syms, DS.show_symbols, 1, nullptr);
R_SET(r_show_defs, DS.show_definitions, 1, nullptr);
R_SET(r_show_raw, DS.show_raw, 1, nullptr);
R_SET(r_show_allraw, DS.show_all_raw, 1, nullptr);
R_SET(r_show_relocs, DS.show_relocs, 1, nullptr);
R_SET(r_show_reloctabs, DS.show_reloc_tables, 1, nullptr);
R_SET(r_show_source, DS.show_source, 1, nullptr);
R_SET(r_show_locals, DS.show_locals, 1, nullptr);
R_SET(r_show_unmangled, DS.show_unmangled, 1, nullptr);
R_SET(r_show_verbose, DS.show_verbose, 1, nullptr);
// 'only' and 'none' run the same record, which clears every section. In '-show only,code,data' the
// first keyword zeroes the 18 bytes, then 'code' and 'data' set theirs back to 1. The order
// matters: 'only' after them would clear them again.
OPT(o_show_only, "only|none", TLD, &r_show_none, nullptr, "for example '-show none' or '-show only,code,data'");
// Shares r_show_none with o_show_only, so a change to the clearing reaches both syntaxes.
OPT(o_show_only_vc, "only|none", TLD, &r_show_none, nullptr, "for example '/show:none' or '/show:only,code,data'");
OPT(o_show_all, "all", TLD, &r_show_all, nullptr, "show everything");
OPT(o_show_code, "code|text", NO | TLD, &r_show_code, nullptr, "show disassembly of code sections");
OPT(o_show_comments, "comments", NO | TLD, &r_show_comments, nullptr, "show comments beside the code");
OPT(o_show_data, "data", NO | TLD, &r_show_data, nullptr, "show data");
OPT(o_show_debug, "debug", NO | TLD, &r_show_debug, nullptr, "show debug information");
OPT(o_show_exceptions, "exceptions", NO | TLD, &r_show_exceptions, nullptr, "show exception tables");
OPT(o_show_headers, "headers", NO | TLD, &r_show_headers, nullptr, "show object header");
OPT(o_show_sheaders, "sheaders", NO | TLD, &r_show_sheaders, nullptr, "show section headers");
OPT(o_show_hex, "hex", NO | TLD, &r_show_hex, nullptr, "show addresses and opcodes in code disassembly");
OPT(o_show_names, "names", NO | TLD, &r_show_names, nullptr, "show symbol and string tables");
OPT(o_show_syms, "syms|symbols", NO | TLD, &r_show_syms, nullptr, "show symbol table");
OPT(o_show_defs, "defs", NO | TLD, &r_show_defs, nullptr, "show definitions");
OPT(o_show_raw, "raw", NO | TLD, &r_show_raw, nullptr, "show raw contents of sections");
OPT(o_show_allraw, "allraw", NO | TLD, &r_show_allraw, nullptr, "show raw contents of all sections");
OPT(o_show_relocs, "relocs", NO | TLD, &r_show_relocs, nullptr, "show the targets of relocations in the code");
OPT(o_show_reloctabs, "reloctabs", NO | TLD, &r_show_reloctabs, nullptr, "show relocation tables");
OPT(o_show_source, "source", NO | TLD, &r_show_source, nullptr, "show source in disassembly");
OPT(o_show_locals, "locals", NO | TLD, &r_show_locals, nullptr, "show local variables");
// Runs the record of 'exceptions', so both keywords set DS.show_exceptions and the panel does not
// tell them apart.
OPT(o_show_xtables, "xtables", NO | SEC | TLD, &r_show_exceptions, nullptr, "show exception tables in raw form");
OPT(o_show_unmangled, "unmangled", NO | TLD, &r_show_unmangled, nullptr, "show unmangled names");
OPT(o_show_verbose, "verbose", NO | TLD, &r_show_verbose, nullptr, "show verbose information");
// This list and l_show_vc differ in their first entry alone. A new keyword has to be added to
// both, or one syntax will not know it.
LIST(l_show, nullptr, OL_LINKER | OL_DISASSEMBLER, &o_show_only, &o_show_all, &o_show_code, &o_show_comments,
     &o_show_data, &o_show_debug, &o_show_exceptions, &o_show_headers, &o_show_sheaders, &o_show_hex, &o_show_names,
     &o_show_syms, &o_show_defs, &o_show_raw, &o_show_allraw, &o_show_relocs, &o_show_reloctabs, &o_show_source,
     &o_show_locals, &o_show_xtables, &o_show_unmangled, &o_show_verbose);
LIST(l_show_vc, nullptr, OL_LINKER | OL_DISASSEMBLER, &o_show_only_vc, &o_show_all, &o_show_code, &o_show_comments,
     &o_show_data, &o_show_debug, &o_show_exceptions, &o_show_headers, &o_show_sheaders, &o_show_hex, &o_show_names,
     &o_show_syms, &o_show_defs, &o_show_raw, &o_show_allraw, &o_show_relocs, &o_show_reloctabs, &o_show_source,
     &o_show_locals, &o_show_xtables, &o_show_unmangled, &o_show_verbose);
// Has no record of its own, so the keywords in l_show do all the work.
OPTK(o_show, "show", TLD, nullptr, l_show, "choose what the disassembly shows");
OPTK(o_show_vc, "show", TLD, nullptr, l_show_vc, "choose what the disassembly shows");
// No count goes with the array, so the null pointer that ends it must stay last.
Option *l_native_options[] = {&o_show, nullptr};
Option *l_vc_options[] = {&o_show_vc, nullptr};

}  // namespace

// Defined outside the unnamed namespace because the tables of both syntaxes take these addresses
// through the header; the option arrays they point to stay private to this file.
OptionList gNativeDisassemblerList = {"Disassembler Options\n", OL_LINKER | OL_DISASSEMBLER, l_native_options};
OptionList gVCDisassemblerList = {"Disassembler Options\n", OL_LINKER | OL_DISASSEMBLER, l_vc_options};
