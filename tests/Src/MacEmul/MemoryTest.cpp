/*
 * Checks what the handle and pointer calls do to their data and which error they leave in
 * MemError. That error is state carried from one call to the next, so the order of calls in a test
 * matters: HLock(nullptr) is used to plant nilHandleErr and show whether the next call resets it.
 * The other thread is the master pointer: whatever resizes the data, *h has to agree with the
 * OSHandle kept in the same record, which the tests reach through rec and MacHandle_GetOSHandle.
 */
#include "Src/MacEmul/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A Handle is the address of its record, whose first field is the master pointer. The cast
// therefore gives access to the magic number and the OSHandle behind it.
MacHandle *rec(Handle h) { return reinterpret_cast<MacHandle *>(h); }

TEST(Memory, NewHandleKeepsEarlierErrorUntilCleared)
{
    HLock(nullptr);
    ASSERT_EQ(MemError(), nilHandleErr);
    Handle h = NewHandle(0);
    ASSERT_NE(h, nullptr);
    // NewHandle succeeds without touching the planted error. GetHandleSize below is the call that
    // resets it to noErr.
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_NE(*h, nullptr);
    EXPECT_EQ(rec(h)->magic, MACHANDLE_MAGIC);
    EXPECT_EQ(GetHandleSize(h), 0u);
    EXPECT_EQ(MemError(), noErr);

    // Planted again, because NewHandleClear does reset the error, unlike NewHandle.
    HLock(nullptr);
    Handle c = NewHandleClear(40);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(MemError(), noErr);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ((*c)[i], 0);

    // Starts at 1 so that noErr afterwards proves that the call stored a result.
    OSErr result = 1;
    Handle t = TempNewHandle(8, &result);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(result, noErr);
    DisposeHandle(h);
    DisposeHandle(c);
    DisposeHandle(t);
}

TEST(Memory, ValidationOfNullAndForeignHandles)
{
    // Something that is not one of our records: its second word is no magic.
    struct {
        // Laid out like a real record, so the magic number can be read at its usual place. The
        // master pointer is not a usable address, so a call that went on past the magic check
        // would be likely to crash.
        char *master;
        uint32_t magic;
        uint32_t pad;
        OSHandle os;
    } foreign = {reinterpret_cast<char *>(0x1234), 0xDEADBEEF, 0, {nullptr, 0, 0}};
    Handle f = reinterpret_cast<Handle>(&foreign);

    struct Case {
        const char *what;
        void (*op)(Handle);
    } ops[] = {
        {"HLock", HLock},
        {"HUnlock", HUnlock},
        {"MoveHHi", MoveHHi},
        {"DisposeHandle", DisposeHandle},
        {"SetHandleSize", [](Handle h) { SetHandleSize(h, 10); }},
    };
    for (const auto &c : ops) {
        c.op(nullptr);
        EXPECT_EQ(MemError(), nilHandleErr) << c.what;
        c.op(f);
        EXPECT_EQ(MemError(), notAMacHandleErr) << c.what;
        EXPECT_EQ(foreign.master, reinterpret_cast<char *>(0x1234)) << c.what;
        EXPECT_EQ(foreign.magic, 0xDEADBEEF) << c.what;
    }
    EXPECT_EQ(GetHandleSize(nullptr), 0u);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(GetHandleSize(f), 0u);
    EXPECT_EQ(MemError(), notAMacHandleErr);

    // A null handle is accepted quietly by HGetState and HSetState, with noErr, while the calls in
    // the table report nilHandleErr. A foreign handle is still refused.
    EXPECT_EQ(HGetState(nullptr), 0);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(HGetState(f), 0);
    EXPECT_EQ(MemError(), notAMacHandleErr);
    HSetState(nullptr, 3);
    EXPECT_EQ(MemError(), noErr);
    HSetState(f, 3);
    EXPECT_EQ(MemError(), notAMacHandleErr);

    char byte = 'b';
    // Overwrites the notAMacHandleErr left by HSetState, so the last check proves that PtrAndHand
    // records that error itself.
    HLock(nullptr);
    EXPECT_EQ(PtrAndHand(&byte, nullptr, 1), nilHandleErr);
    EXPECT_EQ(PtrAndHand(&byte, f, 1), notAMacHandleErr);
    EXPECT_EQ(MemError(), notAMacHandleErr);
}

TEST(Memory, DisposeReleasesOnlyTheData)
{
    Handle h = NewHandle(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(HGetState(h), 0);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
    // The record outlives its data, so *h may still be read and is null. Later calls on the handle
    // report memFullErr instead of freeing anything twice.
    EXPECT_EQ(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0u);
    EXPECT_EQ(MemError(), memFullErr);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), memFullErr);
}

TEST(Memory, ResizeAndAppendRefreshMasterPointer)
{
    Handle h = NewHandle(10);
    memcpy(*h, "0123456789", 10);
    SetHandleSize(h, 1000);
    EXPECT_EQ(MemError(), noErr);
    // Growing the block may move it, so the master pointer has to be set again from the OSHandle.
    EXPECT_EQ(*h, rec(h)->os.data);
    EXPECT_EQ(GetHandleSize(h), 1000u);
    EXPECT_EQ(std::string(*h, 10), "0123456789");

    SetHandleSize(h, 10);
    // PtrAndHand reports success only through its return value; the planted error is still there
    // afterwards.
    HLock(nullptr);
    EXPECT_EQ(PtrAndHand("abcde", h, 5), noErr);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(*h, rec(h)->os.data);
    EXPECT_EQ(GetHandleSize(h), 15u);
    EXPECT_EQ(std::string(*h, 15), "0123456789abcde");

    // A failed resize leaves everything as it was.
    Ptr before = *h;
    SetHandleSize(h, 0xFFFFFFFFu);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(GetHandleSize(h), 15u);
    DisposeHandle(h);
}

TEST(Memory, StaleMasterPointerIsRefreshedByLock)
{
    Handle h = NewHandle(4);
    OSHandle *os = MacHandle_GetOSHandle(h);
    // Resizes behind the record's back, so *h may still hold the old address. HLock copies the
    // current one into the master pointer.
    ASSERT_EQ(OS_ResizeHandle(os, 100000), 0);
    HLock(h);
    EXPECT_EQ(*h, os->data);
    HUnlock(h);
    EXPECT_EQ(MemError(), noErr);
    MoveHHi(h);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
}

TEST(Memory, ConversionsWithOSHandles)
{
    Handle h = NewHandle(3);
    memcpy(*h, "xyz", 3);
    OSHandle *os = MacHandle_GetOSHandle(h);
    EXPECT_EQ(MacHandle_FromOSHandle(os), h);

    OSHandle alone;
    ASSERT_EQ(OS_NewHandle(5, &alone), 0);
    memcpy(alone.data, "alone", 5);
    // An OSHandle that does not sit inside a handle record gives nullptr, as does a null pointer,
    // so the result has to be checked.
    EXPECT_EQ(MacHandle_FromOSHandle(&alone), nullptr);
    EXPECT_EQ(MacHandle_FromOSHandle(nullptr), nullptr);

    // The new handle has a copy of the data. The source keeps its own and still has to be freed
    // separately.
    Handle copy = MacHandle_NewFromOSHandle(&alone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetHandleSize(copy), 5u);
    EXPECT_NE(*copy, alone.data);
    EXPECT_EQ(std::string(*copy, 5), "alone");
    EXPECT_EQ(alone.size, 5u);
    EXPECT_EQ(MacHandle_FromOSHandle(MacHandle_GetOSHandle(copy)), copy);
    OS_FreeHandle(&alone);

    OSHandle out;
    Handle back = MacHandle_FromOSHandle(os);
    // Detaching hands the data over to out, which is then the one to free it.
    MacHandle_DetachOSHandle(back, &out);
    EXPECT_EQ(out.size, 3u);
    EXPECT_EQ(std::string(static_cast<char *>(out.data), 3), "xyz");
    OS_FreeHandle(&out);

    DisposeHandle(copy);
    OSHandle rest;
    // Nothing is left to hand over after DisposeHandle, so the detached handle is not a valid one.
    MacHandle_DetachOSHandle(copy, &rest);
    EXPECT_FALSE(OS_ValidHandle(&rest));
}

TEST(Memory, PointersAndBlockMoves)
{
    Ptr p = NewPtr(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemError(), noErr);
    // A request for zero bytes still gives a block that can take at least one.
    p[0] = 1;
    DisposePtr(p);
    EXPECT_EQ(NewPtr(-1), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    DisposePtr(nullptr);
    EXPECT_EQ(MemError(), noErr);

    Ptr z = NewPtrClear(32);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(z[i], 0);
    DisposePtr(z);

    char buf[] = "abcdefghij";
    // Source and target overlap in both directions here. The first move copies "abcdef" two places
    // up and gives "ababcdefij"; the second copies it back down and leaves "ef" behind, giving
    // "abcdefefij".
    BlockMove(buf, buf + 2, 6);
    EXPECT_STREQ(buf, "ababcdefij");
    BlockMoveData(buf + 2, buf, 6);
    EXPECT_STREQ(buf, "abcdefefij");
    BlockMove(buf, buf + 1, 0);
    EXPECT_STREQ(buf, "abcdefefij");
}

}  // namespace
