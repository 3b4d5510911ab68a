// Source text: where each line of a text begins, and the one-line excerpts
// that diagnostics show.
//
// The scanner records line starts as it reads; questions that reach beyond
// what was read have the scanner complete the table first.
#pragma once

#include "Src/Library/PluginAPI.h"

#include <cstdint>

struct SourceFile;
struct SourceRef;

// Appends the start of line `line`, which must be the next one.
int sourcetext_define_line(SourceFile *file, std::uint32_t line, std::uint32_t offset);
// Lines known so far (0 without a table).
std::uint32_t sourcetext_line_count(const SourceFile *file);
// The start of a known line, without completing the table (the last known
// line's start for a line beyond it).
std::uint32_t sourcetext_known_line_start(const SourceFile *file, std::uint32_t line);
void sourcetext_build_lines(SourceFile *file);
// The offset at which `line` begins; line 0 counts as 1, a line beyond the
// last gives the text's length.
std::uint32_t sourcetext_line_start(SourceFile *file, std::uint32_t line);
std::uint32_t sourcetext_line_of_offset(SourceFile *file, std::uint32_t offset);
void sourcetext_seek_line(SourceRef *ref, SourceFile *file, std::uint32_t line);
void sourcetext_free_lines(SourceFile *file);
// The end of the compile: every table still held.
void sourcetext_free_all_lines();

// Fills a message location and an excerpt of at most `capacity` - 1 bytes
// for the bytes [start, end) of the file's text; the file named is the real
// file the text belongs to. False when the text is not to be had.
bool sourcetext_format_range(KXMessageRef *ref, char *excerpt, std::uint32_t capacity, SourceFile *file,
                             std::uint32_t start, std::uint32_t end);
