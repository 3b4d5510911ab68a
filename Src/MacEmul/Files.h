// File Manager emulation over the OS layer: files named by FSSpec, opened
// as reference numbers (descriptor + 1), results as Mac error numbers.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"
#include "Src/MacEmul/PStrings.h"
#include "Src/OSLib/MacSpecs.h"
#include "Src/OSLib/Posix.h"

// File Manager results besides the OS errors that OS_ErrorToMac converts.
constexpr OSErr nsvErr = -35;     // bad volume
constexpr OSErr eofErr = -39;     // position past the end
constexpr OSErr fnfErr = -43;     // file not found
constexpr OSErr dupFNErr = -48;   // file exists
constexpr OSErr rfNumErr = -51;   // reference number 0
constexpr OSErr dirNFErr = -120;  // a directory where a file is expected

// Open permissions.
constexpr int8_t fsCurPerm = 0;
constexpr int8_t fsRdPerm = 1;
constexpr int8_t fsWrPerm = 2;
constexpr int8_t fsRdWrPerm = 3;
constexpr int8_t fsRdWrShPerm = 4;

// SetFPos position modes (only the low two bits count).
constexpr int16_t fsAtMark = 0;
constexpr int16_t fsFromStart = 1;
constexpr int16_t fsFromLEOF = 2;
constexpr int16_t fsFromMark = 3;

// Finder information, 16 bytes.
#pragma pack(push, 2)
struct FInfo {
    uint32_t fdType;
    uint32_t fdCreator;
    uint16_t fdFlags;  // kIsAlias: the file is a symbolic link
    int16_t fdLocationV;
    int16_t fdLocationH;
    int16_t fdFldr;
};
#pragma pack(pop)
static_assert(sizeof(FInfo) == 16, "Finder information is 16 bytes");

constexpr uint16_t kIsAlias = 0x8000;

// Dates and lengths of a file, as Files_GetInfo reports them.
struct FileDatesAndLengths {
    uint32_t creationDate;      // seconds since 1904
    uint32_t modificationDate;  // seconds since 1904
    uint8_t attributes;         // 0x10: a directory
    uint32_t dataLogicalLength;
    uint32_t dataPhysicalLength;
    uint32_t rsrcStartBlock;
    uint32_t rsrcLogicalLength;
    uint32_t rsrcPhysicalLength;
};

// The information of one file named by volume, directory ID and name.
struct FileInfoBlock {
    int16_t vRefNum;
    uint32_t dirID;
    Str255 name;
    FileDatesAndLengths dates;
    FInfo finderInfo;
};

OSErr FSMakeFSSpec(int16_t vRefNum, uint32_t dirID, ConstStr255Param path, FSSpec *spec);
OSErr FSpOpenDF(const FSSpec *spec, int8_t permission, int16_t *refnum);
OSErr HOpenDF(int16_t vRefNum, uint32_t dirID, ConstStr255Param name, int8_t permission, int16_t *refnum);
OSErr FSRead(int16_t refnum, int32_t *count, void *buffer);
OSErr FSWrite(int16_t refnum, int32_t *count, const void *buffer);
OSErr GetEOF(int16_t refnum, int32_t *length);
OSErr SetEOF(int16_t refnum, int32_t length);
OSErr SetFPos(int16_t refnum, int16_t mode, int32_t offset);
OSErr FSClose(int16_t refnum);
OSErr FSpCreate(const FSSpec *spec, uint32_t creator, uint32_t type);
OSErr HCreate(int16_t vRefNum, uint32_t dirID, ConstStr255Param name, uint32_t creator, uint32_t type);
OSErr FSpDelete(const FSSpec *spec);
OSErr HGetFInfo(int16_t vRefNum, uint32_t dirID, ConstStr255Param name, FInfo *info);
// Every LF that does not follow a CR becomes CR; always 0.
OSErr TextToMacLineEnds(OSHandle *text);

// Dates, lengths (when `dates` is not null) and Finder information of a
// file; 0 or a Mac error number.
OSErr Files_GetInfo(const OSSpec *spec, FileDatesAndLengths *dates, FInfo *info);
// Fills the block for the file it names (volume, directory ID and name set).
OSErr Files_GetInfoBlock(FileInfoBlock *block);
// Applies the block's dates and type to the file it names.
OSErr Files_SetInfo(const FileInfoBlock *block);
