/*
 * Provides File Manager calls on top of the OS layer, translating file specs, reference numbers
 * and error codes in both directions. FSMakeFSSpec turns a volume, directory and path into an
 * FSSpec; the calls that take a name go through it and then continue with the resulting spec. Open
 * files are known to callers by reference numbers, converted to descriptors on each use, with 0
 * refused as no file. File information is worked out from the file's contents and times by
 * Files_GetInfo, and Files_SetInfo applies times and type back to the file.
 */
#include "Src/OSLib/Assert.h"
#include "Src/MacEmul/Files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Src/MacEmul/Resources.h"
#include "Src/OSLib/MacFileTypes.h"

namespace {

constexpr uint32_t kCreatorKXIE = 0x4B584945;  // 'KXIE'
// How much of a file's beginning Files_GetInfo reads to determine its type.
constexpr int kFileStartBytes = 32;

constexpr const char *kSourceName = "Src/MacEmul/Files.cpp";

[[noreturn]] void AssertFailed(const char *text, unsigned line, const char *function)
{
    OS_AssertFailed(kSourceName, line, function, text);
}

int16_t MacError(int err) { return static_cast<int16_t>(OS_ErrorToMac(err)); }

// The OS layer's open mode for a File Manager permission.
int OpenModeOf(int8_t permission)
{
    // Other permissions, not just an explicit read and write one, open with mode 2.
    switch (permission) {
    case fsRdPerm: return 0;
    case fsWrPerm: return 1;
    default: return 2;
    }
}

// The last '/'-separated component of a path text, at most 255 characters.
void LastComponent(const std::string &text, unsigned char *name)
{
    // A text ending in a slash gives an empty name.
    size_t slash = text.rfind('/');
    std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    c2pstrcpy(name, last.c_str());
}

}  // namespace

// Builds a path text from the base directory and path, then converts it to a spec. A missing file
// can still give a filled spec along with the error, which is why callers that create or open let
// fnfErr pass.
OSErr FSMakeFSSpec(int16_t vRefNum, uint32_t dirID, ConstStr255Param path, FSSpec *spec)
{
    spec->vRefNum = 0;
    spec->parID = 0;

    OSPathSpec base;
    int err;
    if (vRefNum == 0) {
        // Volume 0 stands for the current directory, so a directory ID without a volume is treated
        // as a programming error and stops the program.
        if (dirID != 0)
            AssertFailed("vRefNum!=0", __LINE__, "FSMakeFSSpec");
        err = OS_GetCWD(&base);
    } else {
        err = OS_DirIDToPathSpec(vRefNum, dirID ? dirID : 2, &base);
    }
    if (err) {
        spec->name[0] = 0;
        return MacError(err);
    }

    char p[256];
    p2cstrcpy(p, path);
    std::string text = base.s;
    // A plain name is joined to the base text with nothing put between them.
    if (!std::strchr(p, '/')) {
        text += p;
    } else {
        const char *rest = p;
        // A leading slash makes the path relative to the base directory, not to the root.
        if (*p != '/') {
            // The first component names a volume: a directory under the root.
            const char *slash = std::strchr(p, '/');
            std::string volume(p, static_cast<size_t>(slash - p));
            // The name is left empty here, while a volume of acceptable length that is not found
            // is reported back in spec->name.
            if (volume.size() > 6) {
                spec->name[0] = 0;
                return nsvErr;
            }
            OSPathSpec dir;
            if (OS_MakePathSpec(nullptr, ("/" + volume).c_str(), false, &dir) != 0) {
                c2pstrcpy(spec->name, volume.c_str());
                return nsvErr;
            }
            text = dir.s;
            rest = slash;
        }
        // Each separator beyond the first of a run goes one level up.
        while (*rest) {
            if (*rest == '/') {
                // With a base of "/v/", the path "/a//b" becomes "/v//a/../b": the first run adds
                // one slash, the second a slash and one "../".
                size_t run = 0;
                while (rest[run] == '/')
                    ++run;
                text += '/';
                for (size_t i = 1; i < run; ++i)
                    text += "../";
                rest += run;
            } else {
                text += *rest++;
            }
        }
    }

    OSSpec os;
    if ((err = OS_MakeSpec(text.c_str(), &os, nullptr)) != 0) {
        // Volume and parent stay 0, but the caller still gets the name that failed.
        LastComponent(text, spec->name);
        return MacError(err);
    }
    if ((err = OS_OSSpecToFSSpec(&os, spec)) != 0)
        return MacError(err);
    // The spec is complete by now; this only reports whether the item exists.
    return MacError(OS_Status(&os));
}

OSErr FSpOpenDF(const FSSpec *spec, int8_t permission, int16_t *refnum)
{
    *refnum = 0;
    OSSpec os;
    if (int err = OS_FSSpecToOSSpec(spec, &os))
        return MacError(err);
    // Directories are refused before opening, and refnum keeps the 0 set above, which the other
    // calls reject.
    if (OS_IsDir(&os))
        return dirNFErr;
    int fd = -1;
    if (int err = OS_Open(&os, OpenModeOf(permission), &fd))
        return MacError(err);
    *refnum = static_cast<int16_t>(OS_RefNumFromFd(fd));
    return 0;
}

OSErr HOpenDF(int16_t vRefNum, uint32_t dirID, ConstStr255Param name, int8_t permission, int16_t *refnum)
{
    *refnum = 0;
    FSSpec spec;
    int16_t err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
    // A missing file is let through so that FSpOpenDF reports the error from its own attempt.
    if (err != 0 && err != fnfErr)
        return err;
    return FSpOpenDF(&spec, permission, refnum);
}

// count holds the bytes wanted on entry and the bytes OS_Read reports on return, or 0 after an
// error.
OSErr FSRead(int16_t refnum, int32_t *count, void *buffer)
{
    if (refnum == 0)
        return rfNumErr;
    uint32_t n = static_cast<uint32_t>(*count);
    int err = OS_Read(OS_FdFromRefNum(refnum), buffer, &n);
    *count = err ? 0 : static_cast<int32_t>(n);
    return MacError(err);
}

OSErr FSWrite(int16_t refnum, int32_t *count, const void *buffer)
{
    if (refnum == 0)
        return rfNumErr;
    uint32_t n = static_cast<uint32_t>(*count);
    int err = OS_Write(OS_FdFromRefNum(refnum), buffer, &n);
    *count = err ? 0 : static_cast<int32_t>(n);
    return MacError(err);
}

OSErr GetEOF(int16_t refnum, int32_t *length)
{
    if (refnum == 0)
        return rfNumErr;
    uint32_t size = 0;
    int err = OS_GetSize(OS_FdFromRefNum(refnum), &size);
    *length = static_cast<int32_t>(size);
    return MacError(err);
}

OSErr SetEOF(int16_t refnum, int32_t length)
{
    if (refnum == 0)
        return rfNumErr;
    return MacError(OS_SetSize(OS_FdFromRefNum(refnum), static_cast<uint32_t>(length)));
}

// Moves the position relative to the start, the end or the current mark. A target past the end
// gives eofErr and leaves the position alone.
OSErr SetFPos(int16_t refnum, int16_t mode, int32_t offset)
{
    if (refnum == 0)
        return rfNumErr;
    int fd = OS_FdFromRefNum(refnum);
    // Only the low two bits select the starting point; higher bits in mode are ignored.
    mode &= 3;
    if (mode == fsAtMark)
        return 0;
    int32_t position = 0;
    uint32_t length = 0;
    if (int err = OS_Tell(fd, &position))
        return MacError(err);
    if (int err = OS_GetSize(fd, &length))
        return MacError(err);
    // 64 bits keep offset plus length from overflowing. With a length of 100, an offset of -10
    // from the end gives 90, while 5 gives 105 and eofErr.
    int64_t target = offset;
    if (mode == fsFromLEOF)
        target += length;
    else if (mode == fsFromMark)
        target += position;
    if (target > static_cast<int64_t>(length))
        return eofErr;
    return MacError(OS_Seek(fd, 1, static_cast<int32_t>(target)));
}

OSErr FSClose(int16_t refnum)
{
    if (refnum == 0)
        return rfNumErr;
    int fd = OS_FdFromRefNum(refnum);
    ForkFile *fork = ForkFiles_Find(fd);
    // Descriptors that are not registered as fork side files need no more than closing.
    if (!fork)
        return MacError(OS_Close(fd));
    // A fork side file left empty is removed, and its folder with it when
    // no other fork remains there.
    uint32_t length = 0;
    // The size must be taken while the descriptor is still open. If it cannot be read, the file
    // counts as not empty and is kept.
    bool empty = OS_GetSize(fd, &length) == 0 && length == 0;
    int err = OS_Close(fd);
    if (empty) {
        OS_Delete(&fork->spec);
        RemoveForkDirectory(fork->spec.path.s);
    }
    // The entry is removed last, because its spec is needed to delete the file and its folder. The
    // close result is what the caller gets; a failed deletion is not reported.
    ForkFiles_Remove(fd);
    return MacError(err);
}

// Creates the file and then tries to set its type. An existing item gives dupFNErr and is left
// unchanged.
OSErr FSpCreate(const FSSpec *spec, uint32_t creator, uint32_t type)
{
    OSSpec os;
    if (int err = OS_FSSpecToOSSpec(spec, &os))
        return MacError(err);
    if (OS_Status(&os) == 0)
        return dupFNErr;
    uint32_t mode = 0666;
    if (int err = OS_Create(&os, &mode))
        return MacError(err);
    FileInfoBlock block{};
    block.vRefNum = spec->vRefNum;
    block.dirID = spec->parID;
    pstrcpy(block.name, spec->name);
    // Reading the block first fills in the file's real dates, so Files_SetInfo writes those back
    // instead of zeros. It has to follow the creation, since reading opens the file. Trouble here
    // is not reported: the file exists, so the call succeeds.
    if (Files_GetInfoBlock(&block) == 0) {
        block.finderInfo.fdType = type;
        block.finderInfo.fdCreator = creator;
        Files_SetInfo(&block);
    }
    return 0;
}

OSErr HCreate(int16_t vRefNum, uint32_t dirID, ConstStr255Param name, uint32_t creator, uint32_t type)
{
    FSSpec spec;
    int16_t err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
    // fnfErr is the normal case for a new file; an existing one reaches FSpCreate and gets
    // dupFNErr there.
    if (err != 0 && err != fnfErr)
        return err;
    return FSpCreate(&spec, creator, type);
}

// Deletes the file and its side file in the "resource.frk" folder beside it, if there is one. The
// side file is handled even when deleting the main file failed, and the first error is the one
// returned.
OSErr FSpDelete(const FSSpec *spec)
{
    OSSpec os;
    if (int err = OS_FSSpecToOSSpec(spec, &os))
        return MacError(err);
    int err = OS_Delete(&os);
    OSSpec folder = os;
    std::strcpy(folder.name.s, "resource.frk");
    OSSpec side;
    if (OS_IsDir(&folder) && OS_GetRsrcOSSpec(&os, &side, false) == 0) {
        if (OS_Status(&side) == 0) {
            int sideErr = OS_Delete(&side);
            if (err == 0)
                err = sideErr;
        }
        // Called even if this file had no side file.
        RemoveForkDirectory(side.path.s);
    }
    return MacError(err);
}

OSErr HGetFInfo(int16_t vRefNum, uint32_t dirID, ConstStr255Param name, FInfo *info)
{
    FSSpec spec;
    int16_t err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
    if (err != 0 && err != fnfErr)
        return err;
    OSSpec os;
    if (int oserr = OS_FSSpecToOSSpec(&spec, &os))
        return MacError(oserr);
    return Files_GetInfo(&os, nullptr, info);
}

// Turns line feeds into carriage returns in place, keeping the size. A line feed after a carriage
// return is left, so "\r\n" pairs stay as they are.
OSErr TextToMacLineEnds(OSHandle *text)
{
    char *p = static_cast<char *>(text->data);
    char previous = '\0';
    for (uint32_t i = 0; i < text->size; ++i) {
        char c = p[i];
        if (c == '\n' && previous != '\r')
            p[i] = '\r';
        // Holds the character as read, not as written. In "a\n\nb" the second line feed therefore
        // sees '\n' before it and is changed too, giving "a\r\rb".
        previous = c;
    }
    return 0;
}

// Fills info, and dates unless it is null. The file must open for reading; if it does not, info is
// untouched although dates may already hold the times.
OSErr Files_GetInfo(const OSSpec *spec, FileDatesAndLengths *dates, FInfo *info)
{
    if (dates) {
        *dates = FileDatesAndLengths{};
        time_t changed = 0, modified = 0;
        if (OS_GetTimes(spec, &changed, &modified) == 0) {
            OS_TimeToMac(changed, &dates->creationDate);
            OS_TimeToMac(modified, &dates->modificationDate);
        }
    }
    int fd = -1;
    if (int err = OS_Open(spec, 0, &fd))
        return MacError(err);
    unsigned char start[kFileStartBytes];
    uint32_t count = sizeof start;
    // A failed read is not an error here: the type is then determined from no data.
    if (OS_Read(fd, start, &count) != 0)
        count = 0;
    uint32_t size = 0;
    OS_GetSize(fd, &size);
    OS_Close(fd);
    if (dates) {
        dates->attributes = OS_IsDir(spec) ? 0x10 : 0;
        dates->dataLogicalLength = size;
        dates->dataPhysicalLength = size;
        dates->rsrcStartBlock = 0;
    }
    *info = FInfo{};
    OS_GetMacFileTypeFromData(start, count, &info->fdType);
    // Files get this creator whatever was passed when they were created.
    info->fdCreator = kCreatorKXIE;
    if (OS_IsLink(spec))
        info->fdFlags |= kIsAlias;
    return 0;
}

OSErr Files_GetInfoBlock(FileInfoBlock *block)
{
    FSSpec spec;
    // Unlike HGetFInfo, any error ends the call, fnfErr included.
    if (int16_t err = FSMakeFSSpec(block->vRefNum, block->dirID, block->name, &spec))
        return err;
    OSSpec os;
    if (int err = OS_FSSpecToOSSpec(&spec, &os))
        return MacError(err);
    return Files_GetInfo(&os, &block->dates, &block->finderInfo);
}

// Applies the block's two dates and its file type; the creator and flags are not used. Blocks
// should come from Files_GetInfoBlock, so that unchanged dates are written back as they were.
OSErr Files_SetInfo(const FileInfoBlock *block)
{
    FSSpec spec;
    if (int16_t err = FSMakeFSSpec(block->vRefNum, block->dirID, block->name, &spec))
        return err;
    OSSpec os;
    if (int err = OS_FSSpecToOSSpec(&spec, &os))
        return MacError(err);
    time_t created = 0, modified = 0;
    OS_MacToTime(block->dates.creationDate, &created);
    OS_MacToTime(block->dates.modificationDate, &modified);
    int err = OS_SetTimes(&os, &created, &modified);
    // Attempted even if setting the times failed, whose error then takes precedence.
    int modeErr = OS_SetFileModeByType(&os, block->finderInfo.fdType);
    return MacError(err ? err : modeErr);
}
