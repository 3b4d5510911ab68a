/*
 * Collects text in a stream that lives either in a chain of memory blocks or in a temporary
 * backing file, and moves it between the two as memory, limits and errors demand. A stream is
 * created by Dump_New, started by Dump_Open, written with Dump_Write or the printf calls, and
 * finished by one of the close calls; Dump_Dispose then frees it. The size field counts the text
 * wherever it lies, and both conversions rely on it. A named stream's text reaches its own name
 * only at closing, through CommitToName.
 */
#include "FrontEnd/Common/DumpUtils.h"

#include "FrontEnd/Common/SupportBuild.h"
#include "Src/OSLib/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

constexpr std::uint32_t kCreatorKXIE = 0x4B584945;  // 'KXIE'
constexpr std::uint32_t kTypeTEXT = 0x54455854;     // 'TEXT'
// The least that PlaceInMemory asks for when the chain grows. A block may still end up smaller,
// because NewBlock halves a request it cannot meet.
constexpr std::int32_t kBlockSize = 64 * 1024;
// 64 MB. The limit is tested before text is placed in memory; a stream whose limit is 0 is never
// moved to a file on account of its size.
constexpr std::int32_t kDefaultMemoryLimit = 0x4000000;
constexpr std::int32_t kOutOfMemory = 12;

// Without a hook of the program's own, the internal error goes to the
// reporter the program passed in at its start.
void ReportThroughSupport(std::int32_t, const char *, const char *sourcePath, const char *, std::int32_t line)
{
    SupportBuild_InternalError(sourcePath, line);
}

// Never null: Dump_SetInternalErrorHook puts the default back when it is given null, so callers
// need no test.
DumpInternalErrorHook gInternalError = ReportThroughSupport;

// These two fields alone tell where the text is. During a conversion both are set for a while, as
// the old place is given up only after the new one holds the text. Neither is set before Dump_Open
// and after a successful close, and most calls then refuse the stream.
bool InMemory(const DumpStream *s) { return s->firstBlock != nullptr; }
bool InFile(const DumpStream *s) { return s->file != 0; }
bool Nowhere(const DumpStream *s) { return !InMemory(s) && !InFile(s); }

// `out` must have room for kDumpNameSize bytes. A longer name is cut to kDumpNameSize - 1
// characters and is still terminated; the two buffers may overlap.
void CopyName(char *out, const char *name)
{
    std::size_t length = strnlen(name, kDumpNameSize - 1);
    std::memmove(out, name, length);
    out[length] = 0;
}

// A block of up to `n` bytes: temporary memory first, then ordinary memory,
// halving the request while nothing can be had.
DumpMemBlock *NewBlock(std::int32_t n)
{
    // The record is separate from the bytes it describes, so Dump_CloseToMemory can later hand the
    // bytes away and free just the record.
    auto *block = static_cast<DumpMemBlock *>(std::calloc(1, sizeof(DumpMemBlock)));
    if (!block)
        return nullptr;
    // Callers must look at capacity, since success may bring less than was asked. For 65536 bytes
    // the tries run 65536, 32768 and so on down to 1; the next shift gives 0 and ends the loop. An
    // `n` of 0 or less gives null.
    while (n > 0) {
        PluginOSHandle handle = PluginOS_TempNewHandle(n);
        if (!handle)
            handle = PluginOS_NewHandle(n);
        if (handle) {
            // The handle stays locked as long as the block is in use, because `data` is a plain
            // pointer into it and would dangle if the memory moved.
            PluginOS_HLock(handle);
            if (handle->master) {
                block->handle = handle;
                block->data = static_cast<char *>(handle->master);
                block->capacity = n;
                return block;
            }
            PluginOS_DisposeHandle(handle);
        }
        n >>= 1;
    }
    std::free(block);
    return nullptr;
}

void FreeBlock(DumpMemBlock *block)
{
    if (block->handle) {
        PluginOS_HUnlock(block->handle);
        PluginOS_DisposeHandle(block->handle);
    }
    std::free(block);
}

// Leaves `size` alone: after a move to the file it still describes the text, which has only
// changed its place.
void FreeChain(DumpStream *s)
{
    for (DumpMemBlock *block = s->firstBlock; block;) {
        // The link must be read first, since FreeBlock releases the record that holds it.
        DumpMemBlock *next = block->next;
        FreeBlock(block);
        block = next;
    }
    s->firstBlock = nullptr;
    s->currentBlock = nullptr;
}

// Zero stands for no descriptor, so the reset is what makes InFile answer false. The path stays,
// which lets the file be reopened or deleted later.
void CloseDescriptor(DumpStream *s)
{
    if (s->file)
        PluginOS_Close(s->file);
    s->file = 0;
}

// Records a failure in the stream but does not touch `size`. Dump_Write does the counting for new
// text, while a flush or a move writes bytes that are already counted.
int WriteRaw(DumpStream *s, const char *text, std::uint32_t length)
{
    int err = PluginOS_Write(s->file, text, length);
    if (err)
        s->error = err;
    return err;
}

int Flush(DumpStream *s)
{
    if (!s->fill)
        return 0;
    // After a failure `fill` keeps its value, so the waiting bytes are not lost and Dump_ToMemory
    // can still pick them up from the buffer.
    int err = WriteRaw(s, s->buffer, s->fill);
    if (!err)
        s->fill = 0;
    return err;
}

int WriteToFile(DumpStream *s, const char *text, std::uint32_t length)
{
    if (!s->buffered)
        return WriteRaw(s, text, length);
    // The buffer is written out the moment it is full, so there is room at the top of each round
    // and `piece` is never 0. With 10 bytes of room, a text of 25 puts in 10, flushes, and leaves
    // the other 15 at the start of the emptied buffer.
    while (length) {
        std::uint32_t piece = kDumpBufferSize - s->fill;
        if (piece > length)
            piece = length;
        std::memcpy(s->buffer + s->fill, text, piece);
        s->fill += piece;
        text += piece;
        length -= piece;
        if (s->fill == kDumpBufferSize)
            if (int err = Flush(s))
                return err;
    }
    return 0;
}

// Places `length` bytes in the chain; false when a new block cannot be had,
// with `placed` telling how much went in.
bool PlaceInMemory(DumpStream *s, const char *text, std::uint32_t length, std::uint32_t *placed)
{
    *placed = 0;
    // Blocks before the current one are already full, so the search can start there. With no
    // current block it starts at the head and passes over full blocks.
    DumpMemBlock *block = s->currentBlock ? s->currentBlock : s->firstBlock;
    DumpMemBlock *last = block;
    for (; block && *placed < length; block = block->next) {
        last = block;
        std::uint32_t room = static_cast<std::uint32_t>(block->capacity - block->used);
        if (!room)
            continue;
        std::uint32_t piece = room < length - *placed ? room : length - *placed;
        std::memcpy(block->data + block->used, text + *placed, piece);
        block->used += static_cast<std::int32_t>(piece);
        s->size += piece;
        *placed += piece;
        s->currentBlock = block;
    }
    // The existing blocks are used up. A new block may be smaller than `want`, so the loop goes on
    // until the text is in or no block can be had; what went in before a failure stays in the
    // chain and is counted in `size`.
    while (*placed < length) {
        while (last && last->next)
            last = last->next;
        std::uint32_t left = length - *placed;
        std::int32_t want =
            left > static_cast<std::uint32_t>(kBlockSize) ? static_cast<std::int32_t>(left) : kBlockSize;
        DumpMemBlock *fresh = NewBlock(want);
        if (!fresh)
            return false;
        if (last)
            last->next = fresh;
        else
            s->firstBlock = fresh;
        last = fresh;
        std::uint32_t piece = static_cast<std::uint32_t>(fresh->capacity) < left ? fresh->capacity : left;
        std::memcpy(fresh->data, text + *placed, piece);
        fresh->used = static_cast<std::int32_t>(piece);
        s->size += piece;
        *placed += piece;
        s->currentBlock = fresh;
    }
    return true;
}

// Makes a new temporary file under `dir` and answers its descriptor; the
// file stays in place (reserving the name) until the stream is closed.
int MakeTemporary(char *path, const char *dir)
{
    // A slash is added only where the folder lacks one. A path that would be cut short is refused,
    // because mkstemp needs the six X characters at the end to replace them with a unique name.
    int written = std::snprintf(path, kDumpNameSize, "%s%sqzdumpXXXXXX", dir,
                                dir[0] && dir[std::strlen(dir) - 1] == '/' ? "" : "/");
    if (written < 0 || static_cast<std::uint32_t>(written) >= kDumpNameSize)
        return -1;
    return ::mkstemp(path);
}

// A new temporary backing file under TEMP, TMP or the system's folder; its
// descriptor, or with the error in the stream -2 when the folder cannot be
// named and -1 when no file can be made there.
int NewBackingFile(DumpStream *s)
{
    const char *dir = std::getenv("TEMP");
    if (!dir)
        dir = std::getenv("TMP");
    char full[kDumpNameSize];
    if (dir) {
        if (int err = PluginOS_MakeFullPath(full, dir)) {
            s->error = err;
            return -2;
        }
    } else {
        CopyName(full, P_tmpdir);
    }
    int fd = MakeTemporary(s->path, full);
    if (fd < 0) {
        s->error = errno;
        // An empty path means there is no backing file; DeleteBackingFile and Dump_ToFile both
        // test for it.
        s->path[0] = 0;
    }
    return fd;
}

// The backing file is always one the stream made itself.
void DeleteBackingFile(DumpStream *s)
{
    if (s->path[0])
        OS_RemoveOwnFile(s->path);
}

// Puts the text of a named stream's backing file under its name, which
// appears whole or not at all; the backing file goes.
int CommitToName(DumpStream *s)
{
    char target[kDumpNameSize];
    if (int err = PluginOS_MakeFullPath(target, s->name))
        return err;
    OSOutputFile out;
    int err = OS_OpenOutput(target, 0, &out);
    if (err)
        return err;
    char piece[4096];
    // Copies in pieces of at most 4096 bytes: a size of 10000 goes as 4096, 4096 and 1808. An
    // error in reading or writing ends the loop, and the unfinished output is discarded.
    for (std::uint32_t done = 0; !err && done < s->size;) {
        std::uint32_t n = s->size - done < sizeof piece ? s->size - done : sizeof piece;
        err = PluginOS_ReadAt(s->file, static_cast<std::int32_t>(done), piece, static_cast<std::int32_t>(n));
        if (!err)
            err = OS_WriteFully(out.fd, piece, n);
        done += n;
    }
    if (err) {
        OS_DiscardOutput(&out);
        return err;
    }
    if ((err = OS_CommitOutput(&out)) != 0)
        return err;
    CloseDescriptor(s);
    DeleteBackingFile(s);
    s->path[0] = 0;
    return 0;
}

}  // namespace

void Dump_SetInternalErrorHook(DumpInternalErrorHook hook) { gInternalError = hook ? hook : ReportThroughSupport; }

DumpStream *Dump_New(KXPluginPrivateContext *context)
{
    void *memory = nullptr;
    if (KXAllocateMemory(context, sizeof(DumpStream), 0, &memory) != kKXNoErr || !memory)
        return nullptr;
    auto *s = static_cast<DumpStream *>(memory);
    // All zero means no blocks, no descriptor and no path, so Dump_Dispose can take the stream
    // even if it was never opened.
    std::memset(s, 0, sizeof *s);
    s->context = context;
    return s;
}

// Text that was not closed before is lost, and a backing file that still has its path is removed,
// including the one a temporary stream keeps after Dump_CloseFile.
void Dump_Dispose(DumpStream *s)
{
    if (!s || !s->context)
        return;
    // Kept in a local because the memset below wipes the field, and the context is still needed to
    // free the stream.
    KXPluginPrivateContext *context = s->context;
    FreeChain(s);
    CloseDescriptor(s);
    DeleteBackingFile(s);
    std::memset(s, 0, sizeof *s);
    KXFreeMemory(context, s, 0);
}

DumpStream *Dump_Open(DumpStream *s, const char *name)
{
    if (!s)
        return nullptr;
    s->creator = kCreatorKXIE;
    s->fileType = kTypeTEXT;
    if (name) {
        CopyName(s->name, name);
    } else {
        // The file is made and kept by mkstemp, so no one can put another
        // file in its place between naming it and writing it.
        int fd = NewBackingFile(s);
        if (fd < 0) {
            gInternalError(1, nullptr, "DumpUtils", "Dump_Open", fd == -2 ? 319 : 346);
            return nullptr;
        }
        ::close(fd);
        // For a temporary stream name and path are the same. The descriptor is not kept; if the
        // text has to move to disk, Dump_ToFile reopens the reserved file by its path.
        CopyName(s->name, s->path);
        s->temporary = 1;
    }
    s->buffered = 1;
    s->size = 0;
    s->memoryLimit = kDefaultMemoryLimit;
    // Memory is preferred; a file is used from the start only when no first block can be had.
    if (Dump_ToMemory(s))
        return s;
    return Dump_ToFile(s);
}

// Also the way back for Dump_Write after a failed file write. A stream already in memory is
// returned unchanged, and one marked as failed is refused.
DumpStream *Dump_ToMemory(DumpStream *s)
{
    if (!s)
        return nullptr;
    if (InMemory(s))
        return s;
    if (s->failed)
        return nullptr;
    // For a stream that holds text, the blocks are made to add up to exactly `size`. NewBlock
    // never gives more than was asked, so `need` comes down to 0 without passing it: for 100000
    // bytes a first block of 50000 leaves 50000 for the next round.
    std::uint32_t need = s->size ? s->size : static_cast<std::uint32_t>(kBlockSize);
    DumpMemBlock *last = nullptr;
    while (need) {
        std::int32_t want = need > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(need);
        DumpMemBlock *block = NewBlock(want);
        if (!block) {
            FreeChain(s);
            s->error = kOutOfMemory;
            return nullptr;
        }
        if (last)
            last->next = block;
        else
            s->firstBlock = block;
        last = block;
        need -= static_cast<std::uint32_t>(block->capacity);
    }
    s->currentBlock = s->firstBlock;
    // Bytes still waiting in the buffer that cannot be written to the file
    // are taken from the buffer, after the file's.
    std::uint32_t pending = 0;
    if (!InFile(s)) {
        // A new stream (nothing written yet) simply starts empty.
        int fd = 0;
        if (!s->size || !s->path[0] || PluginOS_OpenRead(s->path, &fd) != 0) {
            s->fill = 0;
            return s;
        }
        s->file = fd;
        pending = s->fill <= s->size ? s->fill : 0;
    } else if (Flush(s) != 0) {
        // A file reopened for reading after a rename takes no more bytes.
        pending = s->fill <= s->size ? s->fill : 0;
    }
    // Writing has left the position at the end of the file, and the text must be read from its
    // start.
    if (int err = PluginOS_Seek(s->file, 0)) {
        s->error = err;
        FreeChain(s);
        return nullptr;
    }
    // Example: size 100000 with 100 bytes that could not be flushed and two blocks of 50000. The
    // file gives 50000 to the first block and 49900 to the second, whose last 100 bytes come from
    // the buffer.
    std::uint32_t fromFile = s->size - pending;
    std::uint32_t fromBuffer = 0;
    for (DumpMemBlock *block = s->firstBlock; block; block = block->next) {
        std::uint32_t capacity = static_cast<std::uint32_t>(block->capacity);
        std::uint32_t n = capacity < fromFile ? capacity : fromFile;
        if (n) {
            if (int err = PluginOS_Read(s->file, block->data, n)) {
                s->error = err;
                FreeChain(s);
                CloseDescriptor(s);
                return nullptr;
            }
            fromFile -= n;
        }
        if (n < capacity) {
            std::memcpy(block->data + n, s->buffer + fromBuffer, capacity - n);
            fromBuffer += capacity - n;
        }
        block->used = block->capacity;
    }
    CloseDescriptor(s);
    s->fill = 0;
    // The blocks are full at this point, so the next write starts at the head, finds no room and
    // adds a block.
    s->currentBlock = nullptr;
    return s;
}

DumpStream *Dump_ToFile(DumpStream *s)
{
    if (!s)
        return nullptr;
    if (InFile(s))
        return s;
    if (s->failed)
        return nullptr;
    // A named stream also lives in a temporary file of its own until it is
    // closed: nothing is written under the name before the text is whole.
    int fd = 0;
    if (!s->path[0]) {
        fd = NewBackingFile(s);
        if (fd < 0)
            return nullptr;
    } else if (int err = PluginOS_OpenReadWriteCreate(s->path, &fd)) {
        s->error = err;
        return nullptr;
    }
    s->file = fd;
    // The blocks go out in chain order, which is text order, and past the buffer. The chain is
    // freed only after the last one is written, so on failure the stream simply remains in memory
    // with nothing lost.
    for (DumpMemBlock *block = s->firstBlock; block; block = block->next) {
        if (block->used && WriteRaw(s, block->data, static_cast<std::uint32_t>(block->used)) != 0) {
            CloseDescriptor(s);
            return nullptr;
        }
    }
    FreeChain(s);
    // Whatever the buffer held belongs to an earlier stay in a file and must not be flushed behind
    // the new contents.
    s->fill = 0;
    return s;
}

// Stores the text with each CR, LF or CR LF as a single LF and returns the number of line ends.
// "a\r\nb\rc\n" is stored as "a\nb\nc\n", gives 3 and adds 6 to `size`. The result is -1 when the
// stream is not open, and 0 for an empty text or once the stream has failed.
std::int32_t Dump_Write(DumpStream *s, const void *bytes, std::int32_t length)
{
    if (!s || Nowhere(s))
        return -1;
    if (s->failed)
        return 0;
    if (length <= 0)
        return 0;
    const char *in = static_cast<const char *>(bytes);
    std::int32_t count = 0;
    // Converting never lengthens the text, so `length` bytes are enough. If the copy cannot be
    // had, the caller's bytes are stored as they are and the count stays 0.
    char *copy = new (std::nothrow) char[static_cast<std::size_t>(length)];
    const char *text = in;
    std::uint32_t n = static_cast<std::uint32_t>(length);
    if (copy) {
        std::uint32_t out = 0;
        for (std::int32_t i = 0; i < length; ++i) {
            char c = in[i];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < length && in[i + 1] == '\n')
                    ++i;
                copy[out++] = '\n';
                ++count;
            } else {
                copy[out++] = c;
            }
        }
        text = copy;
        n = out;
    }

    std::uint32_t offset = 0;  // bytes of the text already placed
    bool fileFailed = false;
    // Each round tries the place where the stream is now and goes round again after a move.
    // `fileFailed` keeps it from swinging back: once the file has failed during this call, the
    // rest goes to memory or the stream fails.
    for (;;) {
        if (InFile(s)) {
            if (WriteToFile(s, text + offset, n - offset) == 0) {
                s->size += n - offset;
                break;
            }
            // The file failed: read back what it holds and go on in memory.
            CloseDescriptor(s);
            fileFailed = true;
            if (!Dump_ToMemory(s)) {
                s->failed = 1;
                count = 0;
                break;
            }
            continue;
        }
        // Reaching the limit exactly is enough to move. The sum is made in 64 bits so that it
        // cannot wrap. If no file can be had, the text stays in memory and the limit is doubled,
        // from 64 MB to 128 MB for instance, so that the move is not tried again at every write.
        if (!fileFailed && s->memoryLimit &&
            static_cast<std::uint64_t>(s->size) + (n - offset) >= static_cast<std::uint64_t>(s->memoryLimit)) {
            if (Dump_ToFile(s))
                continue;
            s->memoryLimit = s->memoryLimit > 0x3FFFFFFF ? 0x7FFFFFFF : s->memoryLimit * 2;
        }
        std::uint32_t placed = 0;
        bool all = PlaceInMemory(s, text + offset, n - offset, &placed);
        offset += placed;
        if (all)
            break;
        // Memory ran out, perhaps partway. If 60 of 100 bytes went in, Dump_ToFile writes them out
        // with the rest of the chain, and the next round continues with the remaining 40 at
        // `offset`. With no file to turn to, the stream is marked failed and takes no more text.
        if (fileFailed || !Dump_ToFile(s)) {
            s->failed = 1;
            count = 0;
            break;
        }
    }
    delete[] copy;
    return count;
}

namespace {

// Formats into `buffer`, or into a block from the context when the text
// needs more; "<out of memory>" when no memory can be had.
char *FormatText(DumpStream *s, char *buffer, std::uint32_t size, const char *format, va_list args)
{
    va_list copy;
    // Formatting uses up a va_list, and the text may have to be formatted more than once, so each
    // attempt works on a copy.
    va_copy(copy, args);
    int needed = std::vsnprintf(buffer, size - 1, format, copy);
    va_end(copy);
    if (needed >= 0 && static_cast<std::uint32_t>(needed) < size - 1)
        return buffer;
    char *block = nullptr;
    // When the first attempt told the length, one block of that length plus the NUL is enough:
    // 1500 characters ask for 1501 bytes. Otherwise the size is a guess that doubles each round.
    std::uint32_t limit = needed >= 0 ? static_cast<std::uint32_t>(needed) + 1 : size;
    for (;;) {
        if (block)
            KXFreeMemory(s->context, block, 0);
        block = nullptr;
        void *memory = nullptr;
        if (KXAllocateMemory(s->context, limit, 0, &memory) != kKXNoErr || !memory) {
            std::strncpy(buffer, "<out of memory>", size);
            return buffer;
        }
        block = static_cast<char *>(memory);
        va_copy(copy, args);
        int result = std::vsnprintf(block, limit, format, copy);
        va_end(copy);
        if (result >= 0)
            return block;
        limit *= 2;
    }
}

}  // namespace

void Dump_VPrintf(DumpStream *s, const char *format, va_list args)
{
    if (!s || Nowhere(s))
        return;
    char buffer[1024];
    char *text = FormatText(s, buffer, sizeof buffer, format, args);
    Dump_Write(s, text, static_cast<std::int32_t>(std::strlen(text)));
    // A text outside the local buffer came from the context and must go back to the same context.
    if (text != buffer)
        KXFreeMemory(s->context, text, 0);
}

void Dump_Printf(DumpStream *s, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Dump_VPrintf(s, format, args);
    va_end(args);
}

void Dump_SetBuffered(DumpStream *s, std::uint8_t flag)
{
    if (!s || Nowhere(s))
        return;
    s->buffered = flag;
    s->fill = 0;
}

// Takes effect at once: text already at or over the new limit moves to the file. If that fails it
// stays in memory, and Dump_Write tries again. 0 lifts the limit.
void Dump_SetMemoryLimit(DumpStream *s, std::int32_t bytes)
{
    if (!s)
        return;
    s->memoryLimit = bytes;
    if (bytes && InMemory(s) && static_cast<std::int64_t>(s->size) >= bytes)
        Dump_ToFile(s);
}

DumpStream *Dump_Rename(DumpStream *s, const char *newName)
{
    if (!s || Nowhere(s) || !newName)
        return nullptr;
    if (!s->temporary && !std::strcmp(newName, s->name))
        return s;
    // In memory or in its temporary file, the text stays where it is; the
    // name is used when the stream is closed.
    CopyName(s->name, newName);
    // From here on the close calls treat the stream as named and commit its text under the name
    // instead of leaving it in the backing file.
    s->temporary = 0;
    return s;
}

// Text in memory goes through the backing file first, so both cases end the same way. A named
// stream is committed; a temporary one only has its descriptor closed, and its file remains until
// Dump_Dispose. If the commit fails while copying, the stream still has its text.
DumpStream *Dump_CloseFile(DumpStream *s)
{
    if (!s || Nowhere(s) || !Dump_ToFile(s))
        return nullptr;
    if (int err = Flush(s)) {
        s->error = err;
        return nullptr;
    }
    if (!s->temporary) {
        if (int err = CommitToName(s)) {
            s->error = err;
            return nullptr;
        }
        return s;
    }
    CloseDescriptor(s);
    return s;
}

// Joins the chain into one block and passes its bytes to the caller through `out`. Afterwards the
// stream holds no text, though its size and name can still be read.
DumpStream *Dump_CloseToMemory(DumpStream *s, KXMemHandle *out)
{
    if (!s || Nowhere(s) || !Dump_ToMemory(s))
        return nullptr;
    while (s->firstBlock->next) {
        int blocks = 0;
        for (DumpMemBlock *b = s->firstBlock; b; b = b->next)
            ++blocks;
        bool merged = false;
        // Tries to join as many blocks as possible into the first, then fewer. With 64K, 64K and
        // 10K it asks for 138K, then for 128K; if that succeeds, the second block is freed and the
        // outer loop tries 138K again with more memory to spare.
        for (int k = blocks; k >= 2 && !merged; --k) {
            std::int64_t sum = 0;
            DumpMemBlock *b = s->firstBlock;
            for (int i = 0; i < k; ++i, b = b->next)
                sum += b->used;
            if (sum > 0x7FFFFFFF)
                continue;
            DumpMemBlock *head = s->firstBlock;
            // A locked handle must not move, so it is unlocked for the resize. The memory may then
            // lie elsewhere, so `data` is fetched again after locking, even when the resize
            // failed.
            PluginOS_HUnlock(head->handle);
            bool resized = PluginOS_SetHandleSize(head->handle, static_cast<std::int32_t>(sum)) != 0;
            PluginOS_HLock(head->handle);
            head->data = static_cast<char *>(head->handle->master);
            if (!resized || !head->data)
                continue;
            std::int32_t at = head->used;
            DumpMemBlock *next = head->next;
            for (int i = 1; i < k; ++i) {
                DumpMemBlock *block = next;
                next = block->next;
                std::memcpy(head->data + at, block->data, static_cast<std::size_t>(block->used));
                at += block->used;
                FreeBlock(block);
            }
            head->capacity = head->used = static_cast<std::int32_t>(sum);
            head->next = next;
            merged = true;
        }
        if (!merged) {
            // An earlier round may have freed the block this pointed to. With null, a later write
            // starts from the head of the chain.
            s->currentBlock = nullptr;
            return nullptr;
        }
    }
    DumpMemBlock *head = s->firstBlock;
    PluginOS_HUnlock(head->handle);
    // Cuts off unused capacity, so the handle is exactly as long as the text.
    PluginOS_SetHandleSize(head->handle, static_cast<std::int32_t>(s->size));
    *out = PluginOS_DetachHandleData(&head->handle);
    DeleteBackingFile(s);
    // The bytes now belong to the caller, so just the record is freed; FreeBlock would dispose of
    // the handle too.
    std::free(head);
    s->firstBlock = nullptr;
    s->currentBlock = nullptr;
    // Keeps the last part of the path, which Dump_Close gives the new document as its name:
    // "/tmp/out.txt" becomes "out.txt".
    const char *slash = std::strrchr(s->name, '/');
    if (slash)
        std::memmove(s->name, slash + 1, std::strlen(slash + 1) + 1);
    return s;
}

// Shows the text to the user: as a new document when it can be gathered in memory, otherwise by
// opening its file in the editor. An empty text is dropped with a success result unless
// `showEmpty` is set.
KXResult Dump_Close(DumpStream *s, std::uint8_t showEmpty)
{
    if (!s || Nowhere(s))
        return kKXRequestFailed;
    KXMemHandle handle = nullptr;
    if (Dump_CloseToMemory(s, &handle)) {
        s->firstBlock = nullptr;
        s->currentBlock = nullptr;
        DeleteBackingFile(s);
        if (KXResizeMemHandle(s->context, handle, s->size) != kKXNoErr) {
            KXFreeMemHandle(s->context, handle);
            return kKXRequestFailed;
        }
        if (!showEmpty && s->size == 0) {
            KXFreeMemHandle(s->context, handle);
            return kKXNoErr;
        }
        KXNewTextDocumentInfo document{s->temporary ? nullptr : s->name, handle, 0};
        return KXCreateNewTextDocument(s->context, &document);
    }
    if (!InFile(s))
        return kKXNoErr;
    Flush(s);
    std::uint32_t size = 0;
    PluginOS_GetSize(s->file, &size);
    if (!showEmpty && size == 0) {
        CloseDescriptor(s);
        return kKXNoErr;
    }
    // A named stream is opened from the file it has just been committed to. For a temporary one
    // the name is the backing file's own path, so that file is opened and must not be deleted
    // here.
    if (!s->temporary && CommitToName(s) != 0)
        return kKXRequestFailed;
    CloseDescriptor(s);
    IDEFileSpec spec{};
    if (PluginOS_MakeFullPath(spec.path, s->name) != 0)
        return kKXRequestFailed;
    return KXOpenFileInEditor(s->context, &spec);
}

// Quiet concerns empty streams and the dropped result; a stream with text is still shown.
void Dump_CloseQuiet(DumpStream *s) { Dump_Close(s, 0); }

// Set only when Dump_Write could place text in neither memory nor file, and it stays set. An error
// that was got over leaves this at 0 while Dump_GetError still reports it. A null stream counts as
// failed.
std::uint8_t Dump_HasFailed(DumpStream *s) { return !s || s->failed ? 1 : 0; }

std::int32_t Dump_GetError(DumpStream *s) { return s ? s->error : 2; }

// Counts the bytes after line ends were converted, including those still waiting in the buffer.
std::uint32_t Dump_GetSize(DumpStream *s) { return s ? s->size : 0; }
