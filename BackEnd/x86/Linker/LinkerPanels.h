// The linker's preference panels, as far as the compiler's command line
// fills them before the same options go on to the linker program.
//
// Interchange records: packed to 2-byte alignment, offsets fixed, host byte
// order.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)

// "x86 Linker"
struct X86LinkerPanel {
    uint16_t version;
    uint16_t entry_mode;  // 0 no entry point, 2 named entry
    char entry_name[64];
    uint16_t subsystem;  // 0 unknown/auto, 1 native, 2 windows, 3 console, 9 wince
    uint8_t reserved70[8];
    char command_file[64];
    uint8_t map_file;
    uint8_t sym_output;
    uint8_t debug_format;  // 0 none, 1 CodeView 5.0 rev 2, 2 new CodeView rev 4
    uint8_t full_paths;
    uint8_t debug_info;
    uint8_t checksum;
    uint8_t default_libs;
    uint8_t suppress_warnings;
    uint8_t verbose_messages;
    uint8_t add_default_libs;
    uint8_t zero_bss;
    uint8_t merge_sections;
    uint8_t folding;     // 0 off, 1 templates and multiple definitions, 2 all
    uint8_t link_speed;  // 0 normal or fast, 1 slow
    uint8_t inline_debug;
    uint8_t reserved157;
};

// "x86 Project"
struct X86ProjectPanel {
    uint16_t version;
    uint16_t project_type;  // 0 application, 1 DLL, 2 import library, 3 static library
    uint8_t reserved4[52];
    uint8_t output_name[64];  // length-prefixed
    uint8_t no_import_library;
    uint8_t import_lib_name[65];  // length-prefixed
    char import_lib_dir[772];     // a file specification; valid when the first byte is not 0
    uint8_t old_import_format;
    uint8_t file_list_flag_a;
    uint8_t file_list_flag_b;
    uint8_t import_lib_name_given;
    uint8_t reserved962[14];
};

// "x86 COFF"
struct X86COFFPanel {
    uint16_t version;
    uint16_t subsystem_major;
    uint16_t subsystem_minor;
    uint16_t os_major;
    uint16_t os_minor;
    uint16_t image_major;
    uint16_t image_minor;
    uint16_t reserved14;
    uint32_t stack_reserve;
    uint32_t stack_commit;
    uint32_t heap_reserve;
    uint32_t heap_commit;
    uint32_t image_flags;  // ORed into the image characteristics
    uint32_t dll_flags;    // 0x2000 WDM driver
    uint32_t image_base;
    uint32_t file_align;
    uint32_t section_align;
};

// "x86 Disassembler": bytes 2 to 19 are the show switches.
struct X86DisassemblerPanel {
    uint16_t version;
    uint8_t show_headers;
    uint8_t show_section_headers;
    uint8_t show_symbols;
    uint8_t show_code;
    uint8_t show_data;
    uint8_t show_debug;
    uint8_t show_exceptions;
    uint8_t show_raw;
    uint8_t show_all_raw;
    uint8_t show_source;
    uint8_t show_reloc_tables;
    uint8_t show_hex;
    uint8_t show_comments;
    uint8_t show_definitions;
    uint8_t show_unmangled;
    uint8_t show_verbose;
    uint8_t show_relocs;
    uint8_t show_locals;
    uint8_t reserved20[4];
};

// "x86 CmdLine Extras": what the command line gives the linker beyond its
// panels.
struct X86CmdLineExtrasPanel {
    uint16_t version;
    uint8_t map_file[256];  // length-prefixed; empty: "<outfile>.iMAP"
    uint8_t sym_file[256];  // length-prefixed; empty: "<outfile>.iSYM"
    char command_file_path[256];
    uint16_t export_mode;  // 0 none, 1 marked, 2 listed only, 3 all
};

#pragma pack(pop)

static_assert(sizeof(X86LinkerPanel) == 158);
static_assert(offsetof(X86LinkerPanel, subsystem) == 68);
static_assert(offsetof(X86LinkerPanel, command_file) == 78);
static_assert(offsetof(X86LinkerPanel, map_file) == 142);
static_assert(offsetof(X86LinkerPanel, default_libs) == 148);
static_assert(offsetof(X86LinkerPanel, zero_bss) == 152);
static_assert(offsetof(X86LinkerPanel, inline_debug) == 156);
static_assert(sizeof(X86ProjectPanel) == 976);
static_assert(offsetof(X86ProjectPanel, output_name) == 56);
static_assert(offsetof(X86ProjectPanel, no_import_library) == 120);
static_assert(offsetof(X86ProjectPanel, old_import_format) == 958);
static_assert(sizeof(X86COFFPanel) == 52);
static_assert(offsetof(X86COFFPanel, stack_reserve) == 16);
static_assert(offsetof(X86COFFPanel, image_base) == 40);
static_assert(offsetof(X86ProjectPanel, import_lib_dir) == 186);
static_assert(offsetof(X86ProjectPanel, import_lib_name_given) == 961);
static_assert(sizeof(X86DisassemblerPanel) == 24);
static_assert(sizeof(X86CmdLineExtrasPanel) == 772);
static_assert(offsetof(X86CmdLineExtrasPanel, export_mode) == 770);
static_assert(offsetof(X86DisassemblerPanel, show_locals) == 19);

inline constexpr const char *kX86LinkerPanelName = "x86 Linker";
inline constexpr const char *kX86ProjectPanelName = "x86 Project";
inline constexpr const char *kX86COFFPanelName = "x86 COFF";
inline constexpr const char *kX86DisassemblerPanelName = "x86 Disassembler";
inline constexpr const char *kX86CmdLineExtrasPanelName = "x86 CmdLine Extras";
inline constexpr uint16_t kX86CmdLineExtrasPanelVersion = 2;
