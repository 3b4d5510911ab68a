// Precompiled headers (.vlh): the file format, the writer that stores the
// front end's state after a header was compiled, and the reader that checks
// such a file and merges its state into a fresh compile.
//
// A file is: the header (fixed size, every field little-endian), a text
// block from which the header's source text can be rebuilt, the object image
// (stored as runs of literal and zero bytes), the fix-up stream naming every
// pointer field of the image, the table of references to the compiler's fixed
// records, an optional token-array list, and the back end's data. The image
// holds records field by field in one layout with 32-bit offsets, the same
// for every host and build (CPrecImage.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SourceFile;
struct TextHandle;
struct CompilerState;

inline constexpr std::uint32_t kPrecMagic = 0xBEEFFACE;
inline constexpr std::uint16_t kPrecVersion = 1065;
// Changes whenever the image's record layout changes.
inline constexpr std::uint16_t kPrecSubVersion = 38293;
inline constexpr std::uint8_t kPrecTargetCode = 3;
inline constexpr std::uint32_t kPrecHeaderSize = 69848;
inline constexpr std::uint32_t kPrecNameBuckets = 8192;
inline constexpr std::uint32_t kPrecMacroBuckets = 8192;
inline constexpr std::uint32_t kPrecScopeBuckets = 1024;

// The header in memory; CPrec_EncodeHeader/CPrec_DecodeHeader give its
// file form.
struct PrecompHeader {
    std::uint32_t magic = 0;
    std::uint16_t version = 0;
    std::uint16_t subVersion = 0;
    std::uint8_t targetCode = 0;
    std::uint8_t checkHeaderFlags = 0;
    std::uint8_t cplusplus = 0;
    std::uint8_t wcharSize = 0;
    std::uint8_t boolSize = 0;
    std::uint32_t textLength = 0, textOffset = 0;
    std::uint32_t imageSize = 0, storedImageSize = 0, imagePosition = 0;
    std::uint32_t fixupCount = 0, fixupBytes = 0, fixupPosition = 0;
    std::uint32_t fixedRefBytes = 0, fixedRefPosition = 0;
    std::uint32_t tokenListBytes = 0, tokenListPosition = 0;
    std::uint32_t globalNameCount = 0, globalUsingList = 0, classTemplateList = 0, somClassList = 0;
    std::uint32_t initDataList = 0, uniqueIdCounter = 0, classList = 0, deferredFunctionList = 0;
    std::uint32_t instanceListA = 0, functionTemplateList = 0, friendList = 0, instanceListB = 0;
    std::uint32_t sourceFileList = 0;
    std::uint32_t backEndBytes = 0, backEndPosition = 0;
    // CRC-32 of the expanded image, and of the rest of the file (the header
    // with both sums as 0, everything but the stored image): damage that
    // keeps the records well formed is caught before any is believed.
    std::uint32_t imageChecksum = 0, fileChecksum = 0;
    // Image offset of what the header's pragmas left, 0 if none.
    std::uint32_t optionList = 0;
    // The inline bodies the header had defined when its last declaration
    // ended; those after wait for the loading unit's first declaration.
    std::uint32_t bodiesAtEnd = 0;
    // The unique number reached there, and the data definitions (but
    // tentative ones) made so far.
    std::uint32_t idAtEnd = 0, dataAtEnd = 0;
    std::vector<std::uint32_t> nameBuckets = std::vector<std::uint32_t>(kPrecNameBuckets);
    std::vector<std::uint32_t> macroBuckets = std::vector<std::uint32_t>(kPrecMacroBuckets);
    std::vector<std::uint32_t> globalScopeBuckets = std::vector<std::uint32_t>(kPrecScopeBuckets);
};

void CPrec_EncodeHeader(const PrecompHeader &header, std::vector<std::uint8_t> &out);
// `data` holds at least kPrecHeaderSize bytes.
void CPrec_DecodeHeader(const std::uint8_t *data, PrecompHeader &header);

// Runs: a control byte 0..223 opens 1..224 literal bytes, 224..255 stands for
// 1..32 zero bytes.
void CPrec_CompressRuns(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out);
// The stored form of an image: its runs, never exactly as long as the image
// (readers tell a compressed image by the differing size), so one literal
// run is split in two when the sizes would be equal.
void CPrec_CompressImage(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out);
// Expands exactly `inSize` stored bytes into exactly `outSize` bytes; false
// for runs that stop short or run past either end.
bool CPrec_ExpandRuns(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t outSize);

// The fix-up stream: image offsets delta-coded, short form 0x80|(d/2), long
// form big-endian.
void CPrec_EncodeFixups(const std::vector<std::uint32_t> &offsets, std::vector<std::uint8_t> &out);
// False unless exactly `bytes` bytes hold `count` entries.
bool CPrec_DecodeFixups(const std::uint8_t *in, std::size_t bytes, std::uint32_t count,
                        std::vector<std::uint32_t> &offsets);

// Fixed-record references: per index the image offsets of fields that name
// fixed record `index`.
struct FixedRefGroup {
    std::uint32_t index;
    std::vector<std::uint32_t> fields;
};
void CPrec_EncodeFixedRefs(const std::vector<FixedRefGroup> &groups, std::vector<std::uint8_t> &out);
bool CPrec_DecodeFixedRefs(const std::uint8_t *in, std::size_t bytes, std::vector<FixedRefGroup> &groups);

// The text block: main file, NUL, defines text, NUL, include lines, NUL,
// padding to 4.
struct PrecIncludeLine {
    std::string name;
    bool angleBrackets;
};
void CPrec_BuildTextBlock(const std::string &mainFile, const std::string &defines,
                          const std::vector<PrecIncludeLine> &includes, std::vector<std::uint8_t> &out);

// CRC-32 (the zlib polynomial), continued from `crc`.
std::uint32_t CPrec_Crc32(const std::uint8_t *data, std::size_t size, std::uint32_t crc = 0);
// The sum over a whole file but its stored image, its own field read as 0.
std::uint32_t CPrec_FileChecksum(const std::uint8_t *file, std::size_t size, const PrecompHeader &header);

bool CPrec_IsPrecompiledHeader(const std::uint8_t *data, std::size_t size);
bool CPrec_IsCompressedHeader(const std::uint8_t *data, std::size_t size);
// The expanded form of a compressed file (stored image size = image size,
// later sections moved on); false for a damaged file.
bool CPrec_ExpandPrecompiledHeader(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out);
// The source text the file stands for (the defines text and an include of the
// main file); empty when the file cannot give it.
std::string CPrec_PrefixText(const std::uint8_t *data, std::size_t size);
void CPrec_AppendPrefixText(TextHandle *answer, const void *data, std::uint32_t size);

// ---- writer and reader (one compile) ------------------------------------

void CPrec_Reset();
void CPrec_Cleanup();
// Entered include files while precompiling: the text block's include lines.
void CPrec_AddStoredInclude(SourceFile *file, bool angleBrackets);
// Writes the compiled header's state to `path` (a temporary file in the same
// folder, renamed at the end). 0 or the OS error; messages are reported here.
int CPrec_WritePrecompiledHeader(const char *path);
// Loads a precompiled header at the start of a translation unit; failures
// are fatal errors at the current position.
void CPrec_ReadPrecompiledHeader(SourceFile *file, const std::uint8_t *data, std::size_t size);
