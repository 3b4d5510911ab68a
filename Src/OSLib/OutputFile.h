// Output files that appear whole or not at all.
//
// Every output the tools write goes through here. The bytes go to a staging
// file first; only `OS_CommitOutput` makes them the output. A staging file
// beside the output (symbolic links followed, so the link survives) is
// renamed over it; where no rename can do the job (a device, a pipe, a folder
// the user may not write to holding a file they may, bytes to append to a
// file) the bytes wait in an anonymous file and are copied into the output
// at the commit. A failed or
// abandoned output removes its staging file and leaves the output path as it
// was, whatever sits there.
#pragma once

#include <cstddef>
#include <cstdint>

// Flags of OS_OpenOutput.
constexpr uint32_t kOSOutputAppend = 1;  // the bytes follow what the output already holds

struct OSOutputFile {
    int fd;        // where the writer puts the bytes; -1 when not open
    int targetFd;  // the output itself, opened early (copy mode only)
    bool copy;     // copied into the output at the commit, else renamed
    uint32_t flags;
    char target[4096];   // the output's path with its links resolved
    char staging[4096];  // the staging file beside it (rename mode)
};

// Starts an output at `path`; 0 or an errno value (EISDIR for a directory).
// On success `out->fd` takes the writer's bytes (read, seek and rewrite as
// on any file) until the output is committed or discarded.
int OS_OpenOutput(const char *path, uint32_t flags, OSOutputFile *out);

// Makes the staged bytes the output. 0 or an errno value; the record is
// closed either way, and on failure nothing of the staging file is left.
int OS_CommitOutput(OSOutputFile *out);

// Drops the staged bytes; the output path is not touched.
void OS_DiscardOutput(OSOutputFile *out);

// Opens, writes and commits in one step; 0 or an errno value.
int OS_WriteOutputFile(const char *path, const void *data, size_t size, uint32_t flags);

// Writes all of `size` bytes to a descriptor; 0 or an errno value.
int OS_WriteFully(int fd, const void *data, size_t size);

// Removes a file this run made and no longer wants: only a regular file,
// never a link, a device or a pipe. 0, or an errno value (EPERM for
// anything that is not a regular file).
int OS_RemoveOwnFile(const char *path);
