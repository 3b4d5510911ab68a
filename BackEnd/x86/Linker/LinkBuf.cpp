/*
 * Gathers sequential output in one memory window and passes it to the descriptor when a write
 * leaves the window, when buffers are released or on close. Writes go through link_file_write,
 * which asks BufferAt for the window at the current position; the helpers without a file argument
 * act on gLinkOutput, which has to be set first. Position is where the next byte goes and size is
 * the furthest byte reached, so a seek backwards does not shrink the file. Open reports failures
 * and returns null, while failed seeks and writes throw LinkerAbort.
 */
#include "BackEnd/x86/Linker/LinkBuf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

LinkBufFile *gLinkOutput;

namespace {

constexpr uint32_t kBufferSize = 0x10000;

[[noreturn]] void WriteFailed(LinkBufFile *file, int error)
{
    linkError = 1;
    Linker_ReportWithLine(2, kLinkMsgErrorWriting, Msg_ErrnoText(error), file->name);
    throw LinkerAbort{1};
}

// The count in bytesWritten includes patches and rewritten ranges, so it can exceed the file's
// size.
void WriteAt(LinkBufFile *file, uint32_t offset, const uint8_t *data, uint32_t n)
{
    if (n == 0)
        return;
    if (int err = PluginOS_Seek(file->descriptor, int32_t(offset)))
        WriteFailed(file, err);
    if (int err = PluginOS_Write(file->descriptor, data, n))
        WriteFailed(file, err);
    file->bytesWritten += n;
}

// Leaves the window at its old offset with nothing held, so a second flush writes no bytes.
void Flush(LinkBuffer *buffer)
{
    WriteAt(buffer->file, buffer->fileOffset, buffer->data, buffer->fill);
    buffer->file->flushes++;
    buffer->fill = 0;
}

void FreeBuffers(LinkBufFile *file, bool flush)
{
    for (uint32_t i = 0; i < file->slotCount; i++)
        if (LinkBuffer *b = file->slots[i]) {
            if (flush)
                Flush(b);
            std::free(b->data);
            std::free(b);
            file->slots[i] = nullptr;
        }
}

// The buffer whose window holds the position, made or moved there. A window
// starts at the position, so held bytes always run contiguously from it.
LinkBuffer *BufferAt(LinkBufFile *file, uint32_t position)
{
    LinkBuffer *b = file->slots[0];
    // A position just behind the held bytes is accepted so appends stay in the window, but the
    // capacity test refuses a full one. With offset 0 and fill 0x10000, position 0x10000 flushes
    // and moves the window there.
    if (b && position >= b->fileOffset && position <= b->fileOffset + b->fill && position < b->fileOffset + b->capacity)
        return b;
    if (!b) {
        b = static_cast<LinkBuffer *>(std::calloc(1, sizeof(LinkBuffer)));
        if (b)
            b->data = static_cast<uint8_t *>(std::malloc(kBufferSize));
        if (!b || !b->data) {
            std::free(b);
            linkError = 1;
            Linker_Report(2, kLinkMsgOutOfMemory);
            throw LinkerAbort{1};
        }
        b->file = file;
        b->capacity = kBufferSize;
        file->slots[0] = b;
    } else {
        Flush(b);
    }
    b->fileOffset = position;
    b->fill = 0;
    return b;
}

}  // namespace

LinkBufFile *LinkBuf_Open(const char *path, uint32_t creator, uint32_t type)
{
    auto *file = static_cast<LinkBufFile *>(std::calloc(1, sizeof(LinkBufFile)));
    if (!file) {
        linkError = 1;
        Linker_Report(2, kLinkMsgOutOfMemory);
        return nullptr;
    }
    // The record came from calloc, so position, size and counters start at zero. The name belongs
    // to the name table and is not freed with the record.
    std::snprintf(file->spec, sizeof file->spec, "%s", path);
    file->name = NameTable_GetName(PluginOS_GetFileNamePtr(path))->text;
    if (int err = LinkUtil_CreateTrackedFile(path, &file->descriptor, creator, type)) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorCreating, Msg_ErrnoText(err), file->spec);
        std::free(file);
        return nullptr;
    }
    file->slotCount = 1;
    file->slots = static_cast<LinkBuffer **>(std::calloc(1, sizeof(LinkBuffer *)));
    if (!file->slots) {
        LinkUtil_CloseTrackedFile(file->descriptor);
        std::free(file);
        linkError = 1;
        Linker_Report(2, kLinkMsgOutOfMemory);
        return nullptr;
    }
    return file;
}

void LinkBuf_Close(LinkBufFile **pointer)
{
    LinkBufFile *file = *pointer;
    if (!file)
        return;
    *pointer = nullptr;
    if (gLinkOutput == file)
        gLinkOutput = nullptr;
    // The record is freed even when the last flush fails.
    struct Release {
        LinkBufFile *file;
        ~Release()
        {
            FreeBuffers(file, false);
            LinkUtil_CloseTrackedFile(file->descriptor);
            std::free(file->slots);
            std::free(file);
        }
    } release{file};
    // If this flush throws, the buffer is still in its slot; the destructor then frees it without
    // trying the write again.
    FreeBuffers(file, true);
}

// Empties the slots but keeps position and size, so the caller can use the descriptor directly and
// a later write allocates a fresh window.
int LinkBuf_ReleaseBuffers(LinkBufFile *file)
{
    FreeBuffers(file, true);
    return file->descriptor;
}

uint32_t LinkBuf_Position(LinkBufFile *file) { return file->position; }

// Null data writes n zero bytes. A write larger than the room left is split: 0x18000 bytes from
// position 0 go as 0x10000 and then 0x8000.
void link_file_write(LinkBufFile *file, const void *data, uint32_t n)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (n > 0) {
        LinkBuffer *b = BufferAt(file, file->position);
        uint32_t at = file->position - b->fileOffset;
        uint32_t room = b->capacity - at;
        uint32_t part = n < room ? n : room;
        if (bytes) {
            std::memcpy(b->data + at, bytes, part);
            bytes += part;
        } else {
            std::memset(b->data + at, 0, part);
        }
        // Overwriting bytes already held must not lower fill, or the tail behind them would be
        // lost at the next flush.
        if (at + part > b->fill)
            b->fill = at + part;
        b->useCount++;
        file->position += part;
        if (file->position > file->size)
            file->size = file->position;
        n -= part;
    }
}

bool LinkBuf_PutByte(uint8_t b)
{
    link_file_write(gLinkOutput, &b, 1);
    return true;
}

bool LinkBuf_PutWord(uint16_t w)
{
    uint8_t bytes[2] = {uint8_t(w), uint8_t(w >> 8)};
    link_file_write(gLinkOutput, bytes, 2);
    return true;
}

bool LinkBuf_PutLong(uint32_t l)
{
    uint8_t bytes[4] = {uint8_t(l), uint8_t(l >> 8), uint8_t(l >> 16), uint8_t(l >> 24)};
    link_file_write(gLinkOutput, bytes, 4);
    return true;
}

bool LinkBuf_PutBytes(const void *data, uint32_t n)
{
    link_file_write(gLinkOutput, data, n);
    return true;
}

uint32_t LinkBuf_Tell() { return gLinkOutput->position; }

bool LinkBuf_Seek(uint32_t offset)
{
    LinkBufFile *file = gLinkOutput;
    // A gap past the end is written as zeros so the file has no holes of
    // unknown content.
    if (offset > file->size) {
        file->position = file->size;
        link_file_write(file, nullptr, offset - file->size);
    }
    file->position = offset;
    return true;
}

// Replaces four bytes without moving the position. A patch inside the held bytes changes memory;
// one before the window goes straight to the file.
bool LinkBuf_PatchLong(uint32_t offset, uint32_t value)
{
    uint32_t saved = gLinkOutput->position;
    LinkBufFile *file = gLinkOutput;
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    LinkBuffer *b = file->slots[0];
    if (b && offset >= b->fileOffset && offset + 4 <= b->fileOffset + b->fill) {
        std::memcpy(b->data + (offset - b->fileOffset), bytes, 4);
    } else if (b && offset < b->fileOffset + b->fill && offset + 4 > b->fileOffset) {
        // The patch straddles an edge of the held bytes. Flushing first empties the window, so its
        // old bytes cannot be written over the patch later.
        Flush(b);
        WriteAt(file, offset, bytes, 4);
    } else {
        WriteAt(file, offset, bytes, 4);
    }
    if (offset + 4 > file->size)
        file->size = offset + 4;
    file->position = saved;
    return true;
}

bool PadTo(uint32_t offset, uint32_t characteristics)
{
    // A position already at or past the target is left alone; padding never moves backwards.
    if (offset <= gLinkOutput->position)
        return true;
    uint32_t n = offset - gLinkOutput->position;
    if (!(characteristics & 0x20)) {
        link_file_write(gLinkOutput, nullptr, n);
        return true;
    }
    uint8_t fill[256];
    std::memset(fill, 0x90, sizeof fill);
    while (n > 0) {
        uint32_t part = n < sizeof fill ? n : uint32_t(sizeof fill);
        link_file_write(gLinkOutput, fill, part);
        n -= part;
    }
    return true;
}

bool LinkBuf_AlignFile()
{
    // The mask below works for powers of two. With 512, a size of 0x1234 rounds up to 0x1400, and
    // the padding starts at the end of the file even if the position was moved back.
    uint32_t align = gLinkSettings.fileAlign ? gLinkSettings.fileAlign : 512;
    uint32_t end = (gLinkOutput->size + align - 1) & ~(align - 1);
    gLinkOutput->position = gLinkOutput->size;
    link_file_write(gLinkOutput, nullptr, end - gLinkOutput->size);
    return true;
}
