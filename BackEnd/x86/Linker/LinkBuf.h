// The buffered writer of the linker's binary outputs: one current output
// file, a 64 KB window of it held in memory, zero-filled gaps, patches
// behind the window, and every I/O failure reported and thrown to the
// link's recovery point.
#pragma once

#include <cstdint>

struct LinkBufFile;

struct LinkBuffer {
    LinkBufFile *file;
    uint8_t *data;
    uint32_t capacity;
    uint32_t fill;
    uint32_t fileOffset;
    uint32_t useCount;
};

struct LinkBufFile {
    int descriptor;
    char spec[4096];
    const char *name;
    uint32_t position;
    uint32_t size;
    uint32_t slotCount;
    LinkBuffer **slots;
    uint32_t bytesWritten;
    uint32_t flushes;
};

extern LinkBufFile *gLinkOutput;

LinkBufFile *LinkBuf_Open(const char *path, uint32_t creator, uint32_t type);
void LinkBuf_Close(LinkBufFile **file);
int LinkBuf_ReleaseBuffers(LinkBufFile *file);
uint32_t LinkBuf_Position(LinkBufFile *file);
void link_file_write(LinkBufFile *file, const void *data, uint32_t n);

bool LinkBuf_PutByte(uint8_t b);
bool LinkBuf_PutWord(uint16_t w);
bool LinkBuf_PutLong(uint32_t l);
bool LinkBuf_PutBytes(const void *data, uint32_t n);
uint32_t LinkBuf_Tell();
bool LinkBuf_Seek(uint32_t offset);
bool LinkBuf_PatchLong(uint32_t offset, uint32_t value);
// Fills from the position up to offset: 0x90 for code, else zeros.
bool PadTo(uint32_t offset, uint32_t characteristics);
bool LinkBuf_AlignFile();
