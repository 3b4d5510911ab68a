// The precompiled header's file form: header fields, runs, fix-up coding,
// the fixed-record reference table, the text block and the rebuilt source
// text. Every reader here bounds each count and offset by the data it has.
#include "FrontEnd/C/CPrec.h"

#include <cstring>

#include "FrontEnd/Common/HandleBuffer.h"

namespace {

// Converts a PrecompHeader and the sections stored beside it to bytes and back. Header fields sit
// at fixed offsets described by one table that the encoder and the decoder share, while the
// section encoders append to the caller's vector. CPrec_ExpandPrecompiledHeader ties the pieces
// together: it decodes the header, moves section offsets, expands the zero runs and then computes
// the file checksum anew, in that order. CPrec_DecodeHeader does no length check, so a caller must
// first know that kPrecHeaderSize bytes are there. The stream decoders instead return false on
// input that does not fit exactly.
void put8(std::vector<std::uint8_t> &out, std::size_t at, std::uint8_t v) { out[at] = v; }
void put16(std::vector<std::uint8_t> &out, std::size_t at, std::uint16_t v)
{
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}
// Writes in place, lowest byte first, so the vector must already reach at + 4; append32 is the
// counterpart that grows it.
void put32(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = std::uint8_t(v >> (8 * i));
}
std::uint16_t get16(const std::uint8_t *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
void append32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// The word fields of the header by their file offsets.
struct WordField {
    std::uint32_t offset;
    std::uint32_t PrecompHeader::*field;
};
// Row order does not matter, since each row carries its own offset; offsets must not overlap each
// other or the narrow fields below 44.
constexpr WordField kWords[] = {
    {44, &PrecompHeader::textLength},         {48, &PrecompHeader::textOffset},
    {52, &PrecompHeader::imageSize},          {56, &PrecompHeader::storedImageSize},
    {60, &PrecompHeader::imagePosition},      {64, &PrecompHeader::fixupCount},
    {68, &PrecompHeader::fixupBytes},         {72, &PrecompHeader::fixupPosition},
    {76, &PrecompHeader::fixedRefBytes},      {80, &PrecompHeader::fixedRefPosition},
    {84, &PrecompHeader::tokenListBytes},     {88, &PrecompHeader::tokenListPosition},
    {92, &PrecompHeader::globalNameCount},    {96, &PrecompHeader::globalUsingList},
    {100, &PrecompHeader::classTemplateList}, {104, &PrecompHeader::somClassList},
    {108, &PrecompHeader::initDataList},      {112, &PrecompHeader::uniqueIdCounter},
    {116, &PrecompHeader::classList},         {120, &PrecompHeader::deferredFunctionList},
    {124, &PrecompHeader::instanceListA},     {128, &PrecompHeader::functionTemplateList},
    {132, &PrecompHeader::friendList},        {136, &PrecompHeader::instanceListB},
    {204, &PrecompHeader::sourceFileList},    {208, &PrecompHeader::backEndBytes},
    {212, &PrecompHeader::backEndPosition},   {140, &PrecompHeader::imageChecksum},
    {144, &PrecompHeader::fileChecksum},      {148, &PrecompHeader::optionList},
    {152, &PrecompHeader::bodiesAtEnd},       {156, &PrecompHeader::idAtEnd},
    {160, &PrecompHeader::dataAtEnd},
};
// The bucket arrays follow the last word field, at 212. Name bucket 3, for example, lies at 216 +
// 4 * 3 = 228.
constexpr std::uint32_t kNameBucketsAt = 216;
constexpr std::uint32_t kMacroBucketsAt = kNameBucketsAt + 4 * kPrecNameBuckets;
constexpr std::uint32_t kScopeBucketsAt = kMacroBucketsAt + 4 * kPrecMacroBuckets;
// Stops the build when a bucket count changes without the header size, which would let the last
// array run past the header or leave a gap.
static_assert(kScopeBucketsAt + 4 * kPrecScopeBuckets == kPrecHeaderSize);

}  // namespace

// Replaces whatever `out` held. The three bucket vectors must already have their full sizes, as
// they are indexed without a check.
void CPrec_EncodeHeader(const PrecompHeader &h, std::vector<std::uint8_t> &out)
{
    // Zeroing first gives the bytes no field covers, such as 6 and 7, a fixed value; the file
    // checksum includes them.
    out.assign(kPrecHeaderSize, 0);
    put32(out, 0, h.magic);
    put16(out, 4, h.version);
    put16(out, 8, h.subVersion);
    put8(out, 10, h.targetCode);
    put8(out, 11, h.checkHeaderFlags);
    put8(out, 12, h.cplusplus);
    put8(out, 17, h.wcharSize);
    put8(out, 18, h.boolSize);
    for (const WordField &w : kWords)
        put32(out, w.offset, h.*w.field);
    for (std::uint32_t i = 0; i < kPrecNameBuckets; ++i)
        put32(out, kNameBucketsAt + 4 * i, h.nameBuckets[i]);
    for (std::uint32_t i = 0; i < kPrecMacroBuckets; ++i)
        put32(out, kMacroBucketsAt + 4 * i, h.macroBuckets[i]);
    for (std::uint32_t i = 0; i < kPrecScopeBuckets; ++i)
        put32(out, kScopeBucketsAt + 4 * i, h.globalScopeBuckets[i]);
}

void CPrec_DecodeHeader(const std::uint8_t *d, PrecompHeader &h)
{
    h.magic = get32(d);
    h.version = get16(d + 4);
    h.subVersion = get16(d + 8);
    h.targetCode = d[10];
    h.checkHeaderFlags = d[11];
    h.cplusplus = d[12];
    h.wcharSize = d[17];
    h.boolSize = d[18];
    for (const WordField &w : kWords)
        h.*w.field = get32(d + w.offset);
    // A fresh PrecompHeader may have empty bucket vectors, so they are sized before being filled
    // by index.
    h.nameBuckets.resize(kPrecNameBuckets);
    h.macroBuckets.resize(kPrecMacroBuckets);
    h.globalScopeBuckets.resize(kPrecScopeBuckets);
    for (std::uint32_t i = 0; i < kPrecNameBuckets; ++i)
        h.nameBuckets[i] = get32(d + kNameBucketsAt + 4 * i);
    for (std::uint32_t i = 0; i < kPrecMacroBuckets; ++i)
        h.macroBuckets[i] = get32(d + kMacroBucketsAt + 4 * i);
    for (std::uint32_t i = 0; i < kPrecScopeBuckets; ++i)
        h.globalScopeBuckets[i] = get32(d + kScopeBucketsAt + 4 * i);
}

// Codes bytes as runs with one control byte each: 0 to 223 announces 1 to 224 literal bytes, 224
// to 255 stands for 1 to 32 zeros. The bytes 5 0 7 0 0 become 2, 5 0 7, 225: three literals, then
// two zeros.
void CPrec_CompressRuns(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out)
{
    std::size_t i = 0;
    while (i < size) {
        if (data[i] == 0) {
            std::size_t n = 1;
            while (n < 32 && i + n < size && data[i + n] == 0)
                ++n;
            out.push_back(std::uint8_t(223 + n));
            i += n;
            continue;
        }
        std::size_t n = 1;
        while (n < 224 && i + n < size) {
            // A lone zero between other bytes stays in the literal run, because ending the run for
            // it would cost another control byte afterwards. Two zeros in a row, or a zero at the
            // very end, do end it.
            if (data[i + n] == 0 && (i + n + 1 == size || data[i + n + 1] == 0))
                break;
            ++n;
        }
        out.push_back(std::uint8_t(n - 1));
        out.insert(out.end(), data + i, data + i + n);
        i += n;
    }
}

void CPrec_CompressImage(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out)
{
    // `out` may already hold other data, so the compressed length is measured from here.
    std::size_t start = out.size();
    CPrec_CompressRuns(data, size, out);
    if (out.size() - start != size || size == 0)
        return;
    out.resize(start);
    // The first literal byte ends a run of its own: one control byte more.
    std::size_t split = 0;
    while (split < size && !data[split])
        ++split;
    if (split == size) {  // all zeros compress to less; kept for completeness
        CPrec_CompressRuns(data, size, out);
        return;
    }
    CPrec_CompressRuns(data, split + 1, out);
    CPrec_CompressRuns(data + split + 1, size - split - 1, out);
}

// Succeeds only if the runs fill `out` to exactly outSize bytes. On failure the output may be
// partly written.
bool CPrec_ExpandRuns(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t outSize)
{
    std::size_t r = 0, w = 0;
    while (r < inSize) {
        std::uint8_t c = in[r++];
        if (c >= 224) {
            std::size_t n = c - 223u;
            // Since w never passes outSize, the subtraction cannot wrap, whereas a sum could.
            if (n > outSize - w)
                return false;
            std::memset(out + w, 0, n);
            w += n;
        } else {
            std::size_t n = c + 1u;
            if (n > inSize - r || n > outSize - w)
                return false;
            std::memcpy(out + w, in + r, n);
            r += n;
            w += n;
        }
    }
    return w == outSize;
}

// Codes each offset against the one before it, starting from 0. An even step from -128 to 126
// takes one byte with the top bit set and half the step in the other seven; anything else is the
// full offset in four bytes, highest first. Offsets 8, 12, 1000 give 0x84, 0x82, then 00 00 03 E8.
// Offsets must stay below 2^31, as a set top bit would read as the short form.
void CPrec_EncodeFixups(const std::vector<std::uint32_t> &offsets, std::vector<std::uint8_t> &out)
{
    std::int64_t previous = 0;
    for (std::uint32_t p : offsets) {
        std::int64_t d = std::int64_t(p) - previous;
        if (d >= -128 && d <= 126 && !(d & 1)) {
            out.push_back(std::uint8_t(0x80 | ((d >> 1) & 0x7F)));
        } else {
            out.push_back(std::uint8_t(p >> 24));
            out.push_back(std::uint8_t(p >> 16));
            out.push_back(std::uint8_t(p >> 8));
            out.push_back(std::uint8_t(p));
        }
        previous = p;
    }
}

bool CPrec_DecodeFixups(const std::uint8_t *in, std::size_t bytes, std::uint32_t count,
                        std::vector<std::uint32_t> &offsets)
{
    // Every entry takes at least one byte: a count beyond the stream is
    // refused before anything is reserved for it.
    if (count > bytes)
        return false;
    offsets.clear();
    offsets.reserve(count);
    std::size_t r = 0;
    std::int64_t previous = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (r >= bytes)
            return false;
        std::uint8_t b = in[r];
        std::int64_t p;
        if (b & 0x80) {
            // Shifting left drops the marker bit and doubles the half step in one go, and the
            // signed byte restores its sign: 0xFE becomes 0xFC, which is -4.
            std::int8_t half = std::int8_t(std::uint8_t(b << 1));
            p = previous + half;
            r += 1;
        } else {
            if (bytes - r < 4)
                return false;
            p = (std::int64_t(in[r]) << 24) | (in[r + 1] << 16) | (in[r + 2] << 8) | in[r + 3];
            r += 4;
        }
        // A short step can lead below zero or past the 31-bit range even when the byte itself is
        // well formed.
        if (p < 0 || p >= (std::int64_t(1) << 31))
            return false;
        offsets.push_back(std::uint32_t(p));
        previous = p;
    }
    // Bytes left over after the last entry mean that the count and the stream disagree.
    return r == bytes;
}

// Each group is its field count, its index and its fields, all as 32-bit words, and a zero count
// ends the table. Index 3 with fields 8 and 20 is stored as 2, 3, 8, 20, 0.
void CPrec_EncodeFixedRefs(const std::vector<FixedRefGroup> &groups, std::vector<std::uint8_t> &out)
{
    for (const FixedRefGroup &g : groups) {
        // An empty group would write a zero count, which the decoder takes for the end of the
        // table.
        if (g.fields.empty())
            continue;
        append32(out, std::uint32_t(g.fields.size()));
        append32(out, g.index);
        for (std::uint32_t f : g.fields)
            append32(out, f);
    }
    append32(out, 0);
}

bool CPrec_DecodeFixedRefs(const std::uint8_t *in, std::size_t bytes, std::vector<FixedRefGroup> &groups)
{
    groups.clear();
    std::size_t r = 0;
    for (;;) {
        if (bytes - r < 4)
            return false;
        std::uint32_t n = get32(in + r);
        r += 4;
        if (n == 0)
            return r == bytes;
        // Dividing the room left avoids the overflow that multiplying a large n by 4 could cause;
        // the first test keeps the subtraction from wrapping.
        if (bytes - r < 4 || n > (bytes - r - 4) / 4)
            return false;
        FixedRefGroup g{get32(in + r), {}};
        r += 4;
        for (std::uint32_t i = 0; i < n; ++i, r += 4)
            g.fields.push_back(get32(in + r));
        groups.push_back(std::move(g));
    }
}

// Lays out three NUL-terminated parts: main file name, defines, include lines. CPrec_PrefixText
// finds them by their terminators, so neither the name nor the defines may contain a NUL.
void CPrec_BuildTextBlock(const std::string &mainFile, const std::string &defines,
                          const std::vector<PrecIncludeLine> &includes, std::vector<std::uint8_t> &out)
{
    std::size_t start = out.size();
    out.insert(out.end(), mainFile.begin(), mainFile.end());
    out.push_back(0);
    out.insert(out.end(), defines.begin(), defines.end());
    out.push_back(0);
    for (const PrecIncludeLine &line : includes) {
        std::string text = "#include ";
        text += line.angleBrackets ? '<' : '"';
        text += line.name;
        text += line.angleBrackets ? '>' : '"';
        text += '\n';
        if (text.size() > 1023)
            text.resize(1023);
        out.insert(out.end(), text.begin(), text.end());
    }
    out.push_back(0);
    // Padding counts from the block's own start, not from the start of `out`. A name of three
    // characters with nothing else takes 4 + 1 + 1 = 6 bytes and gets two more.
    while ((out.size() - start) % 4)
        out.push_back(0);
}

// Passing the result of one call as `crc` to the next continues the sum over adjoining pieces,
// because the inversion on entry undoes the one on exit. An empty piece returns `crc` unchanged.
std::uint32_t CPrec_Crc32(const std::uint8_t *data, std::size_t size, std::uint32_t crc)
{
    // Eight tables: each step takes eight bytes at once (table k gives the
    // remainder of a byte followed by k zero bytes), for the same sum as one
    // byte at a time over images of megabytes.
    static const auto tables = [] {
        std::vector<std::uint32_t> t(8 * 256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        // Each entry needs the whole first table, so that one is completed in the loop before.
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k * 256 + i] = (t[(k - 1) * 256 + i] >> 8) ^ t[t[(k - 1) * 256 + i] & 0xFF];
        return t;
    }();
    const std::uint32_t *t = tables.data();
    crc = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // Only the first four bytes mix with the running sum, which is four bytes wide. Assembling
        // them by shifts keeps the result independent of the host's byte order.
        std::uint32_t lo = crc ^ (std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 |
                                  std::uint32_t(data[i + 2]) << 16 | std::uint32_t(data[i + 3]) << 24);
        crc = t[7 * 256 + (lo & 0xFF)] ^ t[6 * 256 + ((lo >> 8) & 0xFF)] ^ t[5 * 256 + ((lo >> 16) & 0xFF)] ^
              t[4 * 256 + (lo >> 24)] ^ t[3 * 256 + data[i + 4]] ^ t[2 * 256 + data[i + 5]] ^ t[1 * 256 + data[i + 6]] ^
              t[data[i + 7]];
    }
    for (; i < size; ++i)
        crc = t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Sums the file without the stored image and with zeros in place of the fileChecksum field at 144,
// so the sum does not depend on its own stored value. imagePosition must be at least 148, or the
// length of the middle piece wraps.
std::uint32_t CPrec_FileChecksum(const std::uint8_t *file, std::size_t size, const PrecompHeader &header)
{
    // Callers have checked that the stored image lies inside the file.
    std::uint8_t zero[4] = {};
    std::uint32_t crc = CPrec_Crc32(file, 144);
    crc = CPrec_Crc32(zero, 4, crc);
    crc = CPrec_Crc32(file + 148, header.imagePosition - 148, crc);
    std::size_t end = std::size_t(header.imagePosition) + header.storedImageSize;
    return CPrec_Crc32(file + end, size - end, crc);
}

bool CPrec_IsPrecompiledHeader(const std::uint8_t *data, std::size_t size)
{
    return size >= 4 && get32(data) == kPrecMagic;
}

// Stored and full image sizes, at 56 and 52, tell the forms apart: equal sizes count as
// uncompressed.
bool CPrec_IsCompressedHeader(const std::uint8_t *data, std::size_t size)
{
    return size >= kPrecHeaderSize && get32(data) == kPrecMagic && get16(data + 4) == kPrecVersion &&
           get32(data + 56) != get32(data + 52);
}

// `data` must not point into `out`, which is overwritten while `data` is still being read. A false
// return can leave `out` partly built.
bool CPrec_ExpandPrecompiledHeader(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out)
{
    if (!CPrec_IsCompressedHeader(data, size))
        return false;
    PrecompHeader h;
    CPrec_DecodeHeader(data, h);
    std::uint64_t end = std::uint64_t(h.imagePosition) + h.storedImageSize;
    // Refusing a full size below the stored one keeps `grow` from wrapping.
    if (h.imagePosition < kPrecHeaderSize || end > size || h.imageSize < h.storedImageSize)
        return false;
    std::uint32_t grow = h.imageSize - h.storedImageSize;
    // Section positions are 32-bit fields, so the expanded file has to stay within their range.
    if (std::uint64_t(size) + grow > 0xFFFFFFFFu)
        return false;
    // Sections behind the image move by its growth, those in front stay. An image of 1000 stored
    // bytes that expands to 4000 shifts a section starting right at `end` by 3000.
    for (std::uint32_t PrecompHeader::*f :
         {&PrecompHeader::textOffset, &PrecompHeader::fixupPosition, &PrecompHeader::fixedRefPosition,
          &PrecompHeader::tokenListPosition, &PrecompHeader::backEndPosition})
        if (h.*f >= end)
            h.*f += grow;
    // Kept because the next line overwrites the field, while the run expander still needs the old
    // length.
    std::uint32_t stored = h.storedImageSize;
    h.storedImageSize = h.imageSize;
    CPrec_EncodeHeader(h, out);
    out.insert(out.end(), data + kPrecHeaderSize, data + h.imagePosition);
    std::size_t at = out.size();
    out.resize(at + h.imageSize);
    if (!CPrec_ExpandRuns(data + h.imagePosition, stored, out.data() + at, h.imageSize))
        return false;
    out.insert(out.end(), data + end, data + size);
    // The header changed: its sum follows.
    PrecompHeader e;
    CPrec_DecodeHeader(out.data(), e);
    // The old sum is still in the bytes here, which does no harm since the checksum counts that
    // field as zero.
    e.fileChecksum = CPrec_FileChecksum(out.data(), out.size(), e);
    std::vector<std::uint8_t> head;
    CPrec_EncodeHeader(e, head);
    std::copy(head.begin(), head.end(), out.begin());
    return true;
}

std::string CPrec_PrefixText(const std::uint8_t *data, std::size_t size)
{
    if (size < kPrecHeaderSize || get32(data) != kPrecMagic || get16(data + 4) < 1064)
        return {};
    std::uint32_t textLength = get32(data + 44), textOffset = get32(data + 48);
    if (std::uint64_t(textOffset) + textLength > size)
        return {};
    const char *block = reinterpret_cast<const char *>(data + textOffset);
    const char *blockEnd = block + textLength;
    const char *mainEnd = static_cast<const char *>(std::memchr(block, 0, textLength));
    if (!mainEnd)
        return {};
    const char *defines = mainEnd + 1;
    const char *definesEnd = static_cast<const char *>(std::memchr(defines, 0, blockEnd - defines));
    if (!definesEnd)
        return {};
    // The include lines are not used in the result, but their part must still be terminated inside
    // the block.
    if (!std::memchr(definesEnd + 1, 0, blockEnd - (definesEnd + 1)))
        return {};
    std::string text(defines, definesEnd);
    text += "#include \"";
    text.append(block, mainEnd);
    text += "\"\n";
    return text;
}

// When there is no text, `answer` is left untouched.
void CPrec_AppendPrefixText(TextHandle *answer, const void *data, std::uint32_t size)
{
    std::string text = CPrec_PrefixText(static_cast<const std::uint8_t *>(data), size);
    if (!text.empty())
        TextHandle_AppendString(answer, text.c_str());
}
