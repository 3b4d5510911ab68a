// Mac-style relocatable memory over the OS layer's memory blocks.
//
// A handle is the address of a MacHandle record; its first word is the
// master pointer. The data block belongs to the embedded OSHandle, which is
// what a plug-in sees as its memory handle.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"
#include "Src/OSLib/Posix.h"

constexpr uint32_t MACHANDLE_MAGIC = 0xFEE1600D;

struct MacHandle {
    Ptr master;  // copy of os.data, refreshed whenever the block may move
    uint32_t magic;
    OSHandle os;
};

Handle NewHandle(uint32_t size);
Handle NewHandleClear(uint32_t size);
Handle TempNewHandle(uint32_t size, OSErr *result);
void DisposeHandle(Handle h);
void HLock(Handle h);
void HUnlock(Handle h);
void MoveHHi(Handle h);
int8_t HGetState(Handle h);
void HSetState(Handle h, int8_t state);
uint32_t GetHandleSize(Handle h);
void SetHandleSize(Handle h, uint32_t size);
OSErr PtrAndHand(const void *src, Handle h, uint32_t count);
OSErr MemError();

OSHandle *MacHandle_GetOSHandle(Handle h);
Handle MacHandle_FromOSHandle(const OSHandle *os);
Handle MacHandle_NewFromOSHandle(const OSHandle *os);
void MacHandle_DetachOSHandle(Handle h, OSHandle *out);

Ptr NewPtr(int32_t size);
Ptr NewPtrClear(int32_t size);  // ends the program when memory is exhausted
void DisposePtr(Ptr p);
void BlockMove(const void *src, void *dst, int32_t count);
void BlockMoveData(const void *src, void *dst, int32_t count);
