/*
 * Emulates relocatable memory blocks by giving each one a heap record whose first word is the
 * master pointer, so that dereferencing a Handle yields the data. New handles come from adopt,
 * which moves an OSHandle into a record, stamps the magic word and registers the address. Later
 * calls check the handle, work on the embedded OSHandle and copy its data pointer back to master,
 * because the block may have moved. Failures are kept in the shared gMemError, which MemError
 * returns.
 */
#include "Src/MacEmul/Memory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "Src/OSLib/MemUtils.h"

namespace {

OSErr gMemError = noErr;

// Every live record, so that an OSHandle can be recognised as embedded
// without reading memory in front of an arbitrary block.
std::unordered_set<const MacHandle *> &records()
{
    // Allocated once and never deleted, so lookups still work while static objects are being
    // destroyed at exit.
    static auto *set = new std::unordered_set<const MacHandle *>;
    return *set;
}

MacHandle *recordOf(Handle h) { return reinterpret_cast<MacHandle *>(h); }

// Reads the magic word without assuming that the address holds a record.
bool hasMagic(Handle h)
{
    uint32_t magic;
    memcpy(&magic, reinterpret_cast<const char *>(h) + offsetof(MacHandle, magic), sizeof magic);
    return magic == MACHANDLE_MAGIC;
}

// The common validation: a null handle gives -109, a foreign record -113.
bool validate(Handle h)
{
    if (!h) {
        gMemError = nilHandleErr;
        return false;
    }
    // Null has to be ruled out first, because hasMagic reads memory at the address. Success leaves
    // gMemError as it was, so callers set it themselves.
    if (!hasMagic(h)) {
        gMemError = notAMacHandleErr;
        return false;
    }
    return true;
}

// Wraps an OSHandle whose data the new record takes over.
Handle adopt(OSHandle *os)
{
    // On each failure path the data block is freed here, so callers have nothing left to clean up.
    MacHandle *rec = new (std::nothrow) MacHandle;
    if (!rec) {
        OS_FreeHandle(os);
        gMemError = memFullErr;
        return nullptr;
    }
    // Ownership moves to the record; the caller's OSHandle is emptied so that only one of them
    // refers to the block.
    rec->os = *os;
    *os = OSHandle{};
    rec->master = static_cast<Ptr>(rec->os.data);
    rec->magic = MACHANDLE_MAGIC;
    // Inserting may allocate and throw; the exception becomes memFullErr here and does not reach
    // toolbox-style callers.
    try {
        records().insert(rec);
    } catch (const std::bad_alloc &) {
        OS_FreeHandle(&rec->os);
        delete rec;
        gMemError = memFullErr;
        return nullptr;
    }
    return reinterpret_cast<Handle>(rec);
}

}  // namespace

Handle NewHandle(uint32_t size)
{
    OSHandle os;
    int err = OS_NewHandle(size, &os);
    if (err) {
        gMemError = OS_ErrorToMac(err);
        return nullptr;
    }
    return adopt(&os);
}

Handle NewHandleClear(uint32_t size)
{
    Handle h = NewHandle(size);
    if (!h)
        return nullptr;
    MacHandle *rec = recordOf(h);
    rec->master = static_cast<Ptr>(rec->os.data);
    memset(rec->master, 0, size);
    gMemError = noErr;
    return h;
}

Handle TempNewHandle(uint32_t size, OSErr *result)
{
    *result = noErr;
    Handle h = NewHandle(size);
    if (!h)
        *result = gMemError;
    return h;
}

void DisposeHandle(Handle h)
{
    if (!validate(h))
        return;
    MacHandle *rec = recordOf(h);
    gMemError = OS_ErrorToMac(OS_FreeHandle(&rec->os));
    rec->master = nullptr;
}

void HLock(Handle h)
{
    if (!validate(h))
        return;
    MacHandle *rec = recordOf(h);
    // Locking yields the block's address, which becomes the master pointer. HUnlock only checks
    // the handle.
    rec->master = static_cast<Ptr>(OS_LockHandle(&rec->os));
    gMemError = noErr;
}

void HUnlock(Handle h)
{
    if (validate(h))
        gMemError = noErr;
}

void MoveHHi(Handle h)
{
    if (validate(h))
        gMemError = noErr;
}

int8_t HGetState(Handle h)
{
    // Unlike in validate, a null handle counts as no error here.
    gMemError = (h && !hasMagic(h)) ? notAMacHandleErr : noErr;
    return 0;
}

void HSetState(Handle h, int8_t) { gMemError = (h && !hasMagic(h)) ? notAMacHandleErr : noErr; }

uint32_t GetHandleSize(Handle h)
{
    if (!validate(h))
        return 0;
    uint32_t size = 0;
    gMemError = OS_ErrorToMac(OS_GetHandleSize(&recordOf(h)->os, &size));
    return size;
}

void SetHandleSize(Handle h, uint32_t size)
{
    if (!validate(h))
        return;
    MacHandle *rec = recordOf(h);
    gMemError = OS_ErrorToMac(OS_ResizeHandle(&rec->os, size));
    // Copied back whatever the result, so that master keeps matching os.data.
    rec->master = static_cast<Ptr>(rec->os.data);
}

OSErr PtrAndHand(const void *src, Handle h, uint32_t count)
{
    if (!h)
        return nilHandleErr;
    if (!hasMagic(h)) {
        gMemError = notAMacHandleErr;
        return notAMacHandleErr;
    }
    MacHandle *rec = recordOf(h);
    // The outcome of the append goes only to the caller; gMemError is not changed by it.
    OSErr result = OS_ErrorToMac(OS_AppendHandle(&rec->os, src, count));
    rec->master = static_cast<Ptr>(rec->os.data);
    return result;
}

OSErr MemError() { return gMemError; }

OSHandle *MacHandle_GetOSHandle(Handle h) { return h ? &recordOf(h)->os : nullptr; }

Handle MacHandle_FromOSHandle(const OSHandle *os)
{
    if (!os)
        return nullptr;
    auto addr = reinterpret_cast<uintptr_t>(os) - offsetof(MacHandle, os);
    auto *rec = reinterpret_cast<const MacHandle *>(addr);
    // The set lookup must come first: rec is computed from an arbitrary address and may be read
    // only once it is known to be a live record.
    if (!records().count(rec) || rec->magic != MACHANDLE_MAGIC)
        return nullptr;
    return reinterpret_cast<Handle>(const_cast<MacHandle *>(rec));
}

Handle MacHandle_NewFromOSHandle(const OSHandle *os)
{
    OSHandle copy;
    int err = OS_CopyHandle(os, &copy);
    if (err) {
        gMemError = OS_ErrorToMac(err);
        return nullptr;
    }
    return adopt(&copy);
}

// Hands the block to the caller and deletes the record, so h is dead afterwards. There is no
// check: h must be a live, non-null handle.
void MacHandle_DetachOSHandle(Handle h, OSHandle *out)
{
    MacHandle *rec = recordOf(h);
    *out = rec->os;
    records().erase(rec);
    delete rec;
}

Ptr NewPtr(int32_t size)
{
    // A size of 0 asks for 1 byte, since malloc(0) may answer null and would then be reported as
    // memFullErr. Negative sizes fail without calling malloc.
    void *p = size >= 0 ? malloc(size ? static_cast<size_t>(size) : 1) : nullptr;
    gMemError = p ? noErr : memFullErr;
    return static_cast<Ptr>(p);
}

Ptr NewPtrClear(int32_t size)
{
    Ptr p = static_cast<Ptr>(xcalloc(nullptr, static_cast<size_t>(size)));
    gMemError = noErr;
    return p;
}

void DisposePtr(Ptr p)
{
    gMemError = noErr;
    if (p)
        free(p);
}

void BlockMove(const void *src, void *dst, int32_t count)
{
    // The ranges may overlap. A negative count must not reach the cast, which would turn it into a
    // huge length.
    if (count > 0)
        memmove(dst, src, static_cast<size_t>(count));
}

void BlockMoveData(const void *src, void *dst, int32_t count) { BlockMove(src, dst, count); }
