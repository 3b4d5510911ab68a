/*
 * Answers where a line begins and which line holds an offset, using a table of line starts
 * attached to each file record, and builds a diagnostic's location and excerpt from the answers.
 * sourcetext_define_line appends the entries in line order. sourcetext_line_start and
 * sourcetext_line_of_offset call Complete, which has the scanner go through the text, when the
 * table does not reach far enough. Flag 0x10 on the file marks a finished table, and gWithTables
 * tracks the tables until they are freed.
 */
#include "FrontEnd/Common/SourceText.h"

#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using LineTable = std::vector<std::uint32_t>;

// Every file that has a table, so that the end of the compile frees them
// all, also those of records the file list does not hold.
std::unordered_set<SourceFile *> gWithTables;

LineTable *Table(const SourceFile *file) { return file ? static_cast<LineTable *>(file->lineTable) : nullptr; }

// Set while the scanner builds a table, so that a line query made during that scan uses what is
// known instead of starting another scan.
bool gCompleting = false;

void Complete(SourceFile *file)
{
    if (gCompleting || !file || (file->flags & 0x10))
        return;
    if (!file->text)
        CPreprocessor_LoadFileText(file);
    // If the text cannot be loaded the flag stays clear, and a later query tries again.
    if (file->text) {
        gCompleting = true;
        scanner_getlinetable(file);
        gCompleting = false;
        // The whole text has been read: the table is complete.
        file->flags |= 0x10;
    }
}

}  // namespace

int sourcetext_define_line(SourceFile *file, std::uint32_t line, std::uint32_t offset)
{
    if (!file)
        return -1;
    LineTable *table = Table(file);
    if (!table) {
        file->lineTable = table = new LineTable;
        gWithTables.insert(file);
    }
    if (line != table->size() + 1) {
        CPreprocessor_InternalError(1, nullptr, __FILE__, "sourcetext_define_line", __LINE__);
        return -1;
    }
    table->push_back(offset);
    return 0;
}

std::uint32_t sourcetext_known_line_start(const SourceFile *file, std::uint32_t line)
{
    const LineTable *table = Table(file);
    if (!table || table->empty())
        return 0;
    if (line == 0)
        line = 1;
    return line > table->size() ? table->back() : (*table)[line - 1];
}

std::uint32_t sourcetext_line_count(const SourceFile *file)
{
    const LineTable *table = Table(file);
    return table ? static_cast<std::uint32_t>(table->size()) : 0;
}

void sourcetext_build_lines(SourceFile *file) { Complete(file); }

std::uint32_t sourcetext_line_start(SourceFile *file, std::uint32_t line)
{
    if (!file)
        return 0;
    if (line == 0)
        line = 1;
    // Scans only when the line is not known yet; if it is still unknown afterwards, it lies beyond
    // the last line.
    if (sourcetext_line_count(file) < line)
        Complete(file);
    LineTable *table = Table(file);
    if (!table || table->empty())
        return 0;
    if (line > table->size())
        return file->length;
    return (*table)[line - 1];
}

// Gives the 1-based line holding the offset, which is first limited to the text's length; 0 means
// there is no file or no table.
std::uint32_t sourcetext_line_of_offset(SourceFile *file, std::uint32_t offset)
{
    if (!file)
        return 0;
    if (offset > file->length)
        offset = file->length;
    LineTable *table = Table(file);
    // When the last known line starts before the offset, further line starts may lie in between,
    // so the table must be finished before the search.
    if (!table || table->empty() || table->back() < offset)
        Complete(file);
    table = Table(file);
    if (!table)
        return 0;
    if (table->size() < 2)
        return 1;
    auto it = std::upper_bound(table->begin(), table->end(), offset);
    return static_cast<std::uint32_t>(it - table->begin());
}

void sourcetext_seek_line(SourceRef *ref, SourceFile *file, std::uint32_t line)
{
    ref->source = file;
    // Line, offset and column occupy the low 26, 28 and 10 bits of their fields; the masks keep
    // the bits above them unchanged.
    ref->line = (ref->line & ~0x03FFFFFFu) | (line & 0x03FFFFFFu);
    ref->offset = (ref->offset & ~0x0FFFFFFFu) | (sourcetext_line_start(file, line) & 0x0FFFFFFFu);
    ref->column = static_cast<std::uint16_t>(ref->column & ~0x3FFu);
}

void sourcetext_free_lines(SourceFile *file)
{
    if (file) {
        // The record must leave the set with its table, or sourcetext_free_all_lines would visit
        // it later. Clearing 0x10 lets a new table be built.
        if (file->lineTable)
            gWithTables.erase(file);
        delete Table(file);
        file->lineTable = nullptr;
        file->flags &= static_cast<std::uint8_t>(~0x10);
    }
}

// Every record in the set is written to, so a file record with a table must go through
// sourcetext_free_lines before it is destroyed.
void sourcetext_free_all_lines()
{
    for (SourceFile *file : gWithTables) {
        delete Table(file);
        file->lineTable = nullptr;
        file->flags &= static_cast<std::uint8_t>(~0x10);
    }
    gWithTables.clear();
}

bool sourcetext_format_range(KXMessageRef *ref, char *excerpt, std::uint32_t capacity, SourceFile *file,
                             std::uint32_t start, std::uint32_t end)
{
    // Cleared before any early return, so a false result leaves a zeroed location and an empty
    // excerpt.
    std::memset(ref, 0, sizeof *ref);
    if (excerpt && capacity)
        excerpt[0] = 0;
    if (!file || !file->text)
        return false;
    if (end > file->length)
        end = file->length;
    // The end is limited first, so a start beyond the text or beyond the end collapses to an empty
    // range at `end`.
    if (start > end)
        start = end;
    std::uint32_t line = sourcetext_line_of_offset(file, start);
    std::uint32_t lineStart = sourcetext_line_start(file, line);
    std::uint32_t lineEnd = line < sourcetext_line_count(file) ? sourcetext_line_start(file, line + 1) : file->length;
    std::uint8_t encoding = file->encoding ? file->encoding : 2;
    if (line >= sourcetext_line_count(file) && (encoding == 2 || encoding < 4)) {
        // The scanner has not read the end of this line yet: it ends at the
        // next line feed (byte encodings; wider ones show the rest).
        const void *feed = std::memchr(file->text + start, '\n', file->length - start);
        if (feed)
            lineEnd = static_cast<std::uint32_t>(static_cast<const char *>(feed) - file->text);
    }
    if (lineStart > start || lineEnd < start)
        return false;
    // A long line is shown from a little before the position.
    std::uint32_t from = start - lineStart > 64 ? start - 64 : lineStart;
    // Moves the cut back to a whole code unit counted from the line start: with 4-byte units, line
    // start 100 and start 202, `from` goes from 138 to 136.
    if (encoding != 2 && from != lineStart) {
        std::uint32_t unit = encoding >= 7 && encoding <= 9 ? 4 : encoding >= 4 ? 2 : 1;
        from -= (from - lineStart) % unit;
    }
    std::uint32_t to = lineEnd;
    // Limits how much of a long line is decoded without cutting into the marked range; the exact
    // cut to `capacity` follows after decoding.
    if (to - from > 4 * capacity)
        to = std::max(end, from + 4 * capacity);
    // Decoding in three pieces gives the mark's position and length in decoded bytes, which can
    // differ from the byte counts in the file.
    std::string before, marked, after;
    scanner_decode_to_string(before, file->text, file->length, encoding, from, start);
    scanner_decode_to_string(marked, file->text, file->length, encoding, start, end);
    scanner_decode_to_string(after, file->text, file->length, encoding, end, to);
    std::string shown = before + marked + after;
    for (char &c : shown)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Trailing blanks go, but never those inside the marked range, whose length is still needed.
    while (!shown.empty() && shown.back() == ' ' && shown.size() > before.size() + marked.size())
        shown.pop_back();

    // The real file: a pushed text stands at its parent's place.
    SourceFile *real = file;
    // Ends with null when no ancestor is a real file; the path is then left empty and the prefix
    // uses the "line" form.
    while (real && real->kind != kSourceFileKindFile)
        real = real->parent.source;
    std::string prefix;
    std::uint32_t shownLine = line;
    const char *path = nullptr;
    if (real == file) {
        path = file->name ? file->name->text : "";
    } else {
        // A pushed text names itself and its line; the location is the
        // place in the real file where it was pushed.
        char text[300];
        std::snprintf(text, sizeof text, real ? "{%s:%u}   " : "%s line %u   ", file->name ? file->name->text : "",
                      line);
        prefix = text;
        if (real) {
            path = real->name ? real->name->text : "";
            shownLine = SourceRef_Line(file->parent);
        }
    }
    std::string full = prefix + shown;
    std::uint32_t markAt = static_cast<std::uint32_t>(prefix.size() + before.size());
    if (full.size() >= capacity)
        full.resize(capacity - 1);
    // If the cut removed the start of the mark, the mark moves to the end of the shown text.
    if (markAt > full.size())
        markAt = static_cast<std::uint32_t>(full.size());
    const char *line1 =
        Msg_MakeSourceRef(ref, full.data(), static_cast<std::uint32_t>(full.size()), full.data() + markAt,
                          static_cast<std::uint32_t>(marked.size()), path, shownLine);
    if (!path)
        ref->sourceFile.path[0] = 0;
    // The selection is given in bytes of the file's text, not of the excerpt.
    ref->selectionOffset = start;
    ref->selectionLength = end - start;
    if (excerpt && capacity)
        std::snprintf(excerpt, capacity, "%s", line1);
    return true;
}
