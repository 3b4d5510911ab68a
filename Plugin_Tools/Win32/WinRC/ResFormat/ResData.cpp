#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/OutputFile.h"

namespace {

constexpr std::uint32_t kInitialCapacity = 32768;
constexpr std::uint32_t kPieceSize = 8192;

struct DataBuffer {
    Handle handle = nullptr;
    std::uint32_t capacity = 0;
    bool based = false;
};
DataBuffer gData;
ResDataErrorHook gErrorHook = nullptr;
// Its address is the data base: no caller's data can live there.
const std::uint8_t kBaseMark = 0;

struct Output {
    std::FILE *file = nullptr;  // writes through its own descriptor into `staged`
    OSOutputFile staged{};
    Handle handle = nullptr;
};
Output gOut;

void Fail()
{
    if (gErrorHook)
        gErrorHook(2);
}

// Grows the buffer by doubling until `end` bytes fit; false after reporting.
bool Reserve(std::uint64_t end)
{
    if (!gData.handle || end > 0x80000000ull) {
        Fail();
        return false;
    }
    while (gData.capacity < end) {
        std::uint32_t wanted = gData.capacity * 2;
        SetHandleSize(gData.handle, wanted);
        if (MemError() != noErr || GetHandleSize(gData.handle) != wanted) {
            Fail();
            return false;
        }
        gData.capacity = wanted;
    }
    return true;
}

std::uint8_t *Bytes() { return reinterpret_cast<std::uint8_t *>(*gData.handle); }

std::int32_t Append(const void *bytes, std::uint32_t n)
{
    if (n == 0)
        return 0;
    if (gOut.handle) {
        return PtrAndHand(bytes, gOut.handle, n);
    }
    if (!gOut.file)
        return -1;
    if (std::fwrite(bytes, 1, n, gOut.file) != n)
        return -36;  // the file services' I/O error
    return 0;
}

}  // namespace

void ResData_SetErrorHook(ResDataErrorHook hook) { gErrorHook = hook; }

std::int32_t ResData_Init()
{
    gData.based = true;
    gData.handle = NewHandle(kInitialCapacity);
    if (!gData.handle) {
        gData.capacity = 0;
        return memFullErr;
    }
    gData.capacity = kInitialCapacity;
    return 0;
}

std::int32_t ResData_Free()
{
    if (gData.handle)
        DisposeHandle(gData.handle);
    gData = DataBuffer{};
    return MemError();
}

const void *ResData_Base() { return gData.based ? &kBaseMark : nullptr; }

std::uint32_t ResData_Capacity() { return gData.capacity; }

std::uint32_t ResData_Write(std::uint32_t offset, const void *source, std::uint32_t n)
{
    if (n == 0)
        return 0;
    if (!Reserve(std::uint64_t(offset) + n))
        return n;
    std::memcpy(Bytes() + offset, source, n);
    return n;
}

std::uint32_t ResData_Read(void *destination, std::uint32_t offset, std::uint32_t n)
{
    if (n == 0)
        return 0;
    if (!Reserve(std::uint64_t(offset) + n))
        return n;
    std::memcpy(destination, Bytes() + offset, n);
    return n;
}

std::uint32_t ResData_Move(std::uint32_t to, std::uint32_t from, std::uint32_t n)
{
    if (n == 0)
        return 0;
    std::uint64_t end = std::uint64_t(to > from ? to : from) + n;
    if (!Reserve(end))
        return n;
    std::memmove(Bytes() + to, Bytes() + from, n);
    return n;
}

void ResData_PutLong(std::uint32_t offset, std::uint32_t value)
{
    std::uint8_t b[4];
    Res_PutU32(b, value);
    ResData_Write(offset, b, 4);
}

void ResData_PutShort(std::uint32_t offset, std::uint16_t value)
{
    std::uint8_t b[2];
    Res_PutU16(b, value);
    ResData_Write(offset, b, 2);
}

void ResData_PutByte(std::uint32_t offset, std::uint8_t value) { ResData_Write(offset, &value, 1); }

std::uint32_t ResData_GetLong(std::uint32_t offset)
{
    std::uint8_t b[4] = {};
    ResData_Read(b, offset, 4);
    return Res_GetU32(b);
}

std::int16_t ResData_GetShort(std::uint32_t offset)
{
    std::uint8_t b[2] = {};
    ResData_Read(b, offset, 2);
    return std::int16_t(Res_GetU16(b));
}

std::int8_t ResData_GetByte(std::uint32_t offset)
{
    std::uint8_t b = 0;
    ResData_Read(&b, offset, 1);
    return std::int8_t(b);
}

std::int32_t ResFile_Open(const char *path)
{
    gOut = Output{};
    if (path) {
        if (OS_OpenOutput(path, 0, &gOut.staged) != 0)
            return -43;  // file not found / cannot be created
        int copy = dup(gOut.staged.fd);
        gOut.file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
        if (!gOut.file) {
            if (copy >= 0)
                close(copy);
            OS_DiscardOutput(&gOut.staged);
            return -43;
        }
    } else {
        gOut.handle = NewHandle(0);
        if (!gOut.handle) {
            OSErr err = MemError();
            return err != noErr ? err : -1;
        }
    }
    std::uint8_t lead[32];
    ResEntry_Init(lead);
    std::int32_t result = Append(lead, 32);
    if (result != 0 && gOut.file) {
        std::fclose(gOut.file);
        gOut.file = nullptr;
        OS_DiscardOutput(&gOut.staged);
    }
    return result;
}

std::int32_t ResFile_WriteEntry(const std::uint8_t *header, const void *data)
{
    std::uint32_t headerSize = ResEntry_GetHeaderSize(header);
    std::uint32_t dataSize = ResEntry_GetDataSize(header);
    std::int32_t result = Append(header, headerSize);
    bool inBuffer = data == ResData_Base();
    std::uint8_t piece[kPieceSize];
    std::uint32_t offset = 0;
    while (result == 0 && offset < dataSize) {
        std::uint32_t n = dataSize - offset < kPieceSize ? dataSize - offset : kPieceSize;
        if (inBuffer)
            ResData_Read(piece, offset, n);
        else
            std::memcpy(piece, static_cast<const std::uint8_t *>(data) + offset, n);
        result = Append(piece, n);
        offset += n;
    }
    std::uint32_t k = 4 - (dataSize + headerSize) % 4;
    if (result == 0 && k != 4) {
        const std::uint8_t zeros[3] = {0, 0, 0};
        result = Append(zeros, k);
    }
    return result;
}

std::int32_t ResFile_Close()
{
    if (gOut.handle) {
        gOut.handle = nullptr;
        return 0;
    }
    std::int32_t result = 0;
    if (gOut.file) {
        // The file appears only when all of it reached the disk.
        if (std::fclose(gOut.file) != 0) {
            result = -36;
            OS_DiscardOutput(&gOut.staged);
        } else if (OS_CommitOutput(&gOut.staged) != 0) {
            result = -36;
        }
    }
    gOut.file = nullptr;
    return result;
}

Handle ResFile_Handle() { return gOut.handle; }
