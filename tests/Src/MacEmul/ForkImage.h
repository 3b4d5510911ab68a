// Builds resource fork images for tests, in the big-endian Mac layout, and
// temporary directories to put files in.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace forktest {

// One resource as a test describes it; Build works out the offsets and length fields.
struct Res {
    int16_t id;
    std::string name;  // empty: no name
    uint8_t attributes;
    std::vector<uint8_t> data;
};

struct Type {
    uint32_t type;
    std::vector<Res> resources;
};

// The array reference accepts only literals of exactly four characters plus the terminator. The
// first character lands in the top byte, so "TEXT" becomes 0x54455854, which Put then writes in
// reading order.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// Writes the low bytes of the value with the highest first and grows the vector when needed, so
// writing at v.size() appends. Put(v, 0, 0x1234, 2) stores 0x12, 0x34. Higher bits are dropped
// silently.
inline void Put(std::vector<uint8_t> &v, size_t at, uint64_t value, int bytes)
{
    if (v.size() < at + bytes)
        v.resize(at + bytes);
    for (int i = 0; i < bytes; ++i)
        v[at + i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

// Reads up to four bytes, highest first. The at() call throws when the range leaves the vector, so
// a file that came out too short fails the test instead of being read past its end.
inline uint32_t Get(const std::vector<uint8_t> &v, size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | v.at(at + i);
    return value;
}

// Offsets of the parts of a built image, for tests that corrupt them.
struct Layout {
    // The two offsets count from the start of the image.
    uint32_t dataOffs, mapOffs, dataLen, mapLen;
    uint32_t typeList;  // from the map start
    uint32_t nameList;  // from the map start
};

// Header, 240-byte header area, data area, then the map.
inline std::vector<uint8_t> Build(const std::vector<Type> &types, Layout *layout = nullptr)
{
    std::vector<uint8_t> data, refs, names;
    std::vector<uint8_t> typeList;
    // Counts of types and resources are stored less one, so a single type is written as 0. Each
    // type should have at least one resource, since an empty list would be stored as 0xFFFF.
    Put(typeList, 0, types.size() - 1, 2);
    size_t refIndex = 0;
    for (size_t ti = 0; ti < types.size(); ++ti) {
        const Type &t = types[ti];
        size_t at = 2 + 8 * ti;
        Put(typeList, at, t.type, 4);
        Put(typeList, at + 4, t.resources.size() - 1, 2);
        // Offset of this type's references from the start of the type list: the count word, 8
        // bytes per type, and 12 bytes for each reference already written. With two types of which
        // the first has two resources, the offsets are 18 and 42.
        Put(typeList, at + 6, 2 + 8 * types.size() + 12 * refIndex, 2);
        for (const Res &r : t.resources) {
            size_t ref = refs.size();
            Put(refs, ref, uint16_t(r.id), 2);
            if (r.name.empty()) {
                Put(refs, ref + 2, 0xFFFF, 2);
            } else {
                // The offset is taken before the name is added, so it points at the name's length
                // byte. It counts from the start of the name list.
                Put(refs, ref + 2, names.size(), 2);
                names.push_back(uint8_t(r.name.size()));
                names.insert(names.end(), r.name.begin(), r.name.end());
            }
            // Must follow the name offset directly: it fills byte 4 of the reference, and the
            // three-byte data offset goes in at byte 5.
            refs.push_back(r.attributes);
            Put(refs, ref + 5, data.size(), 3);
            // Room for a handle in memory; it is zero in a file.
            Put(refs, ref + 8, 0, 4);
            Put(data, data.size(), r.data.size(), 4);
            data.insert(data.end(), r.data.begin(), r.data.end());
            ++refIndex;
        }
    }
    // The map header has 28 bytes. Apart from the two offsets set below it stays zero, including
    // the place for a copy of the image header and the fork's attributes.
    std::vector<uint8_t> map(28);
    Put(map, 24, 28, 2);
    Put(map, 26, 28 + typeList.size() + refs.size(), 2);
    map.insert(map.end(), typeList.begin(), typeList.end());
    map.insert(map.end(), refs.begin(), refs.end());
    map.insert(map.end(), names.begin(), names.end());

    // 16 bytes of header and 240 bytes of header area, so the data always starts at 256.
    std::vector<uint8_t> image(256);
    uint32_t mapOffs = uint32_t(256 + data.size());
    Put(image, 0, 256, 4);
    Put(image, 4, mapOffs, 4);
    Put(image, 8, data.size(), 4);
    Put(image, 12, map.size(), 4);
    image.insert(image.end(), data.begin(), data.end());
    image.insert(image.end(), map.begin(), map.end());
    if (layout)
        *layout = {256,
                   mapOffs,
                   uint32_t(data.size()),
                   uint32_t(map.size()),
                   28,
                   uint32_t(28 + typeList.size() + refs.size())};
    return image;
}

inline std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A 'STR#' resource body: big-endian count, then length-prefixed strings.
inline std::vector<uint8_t> StrList(const std::vector<std::string> &texts)
{
    std::vector<uint8_t> v;
    Put(v, 0, texts.size(), 2);
    for (const std::string &s : texts) {
        v.push_back(uint8_t(s.size()));
        v.insert(v.end(), s.begin(), s.end());
    }
    return v;
}

// A fresh directory under the temporary directory, removed at the end.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, which is why the name is copied to a
        // writable, terminated buffer. On failure the path stays empty. On success it is made
        // canonical, so that comparisons are not upset by symbolic links in the temporary path.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qzmacXXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char *made = mkdtemp(buf.data());
        path_ = made ? std::filesystem::canonical(made) : std::filesystem::path();
    }
    ~TempDir()
    {
        std::error_code ec;
        // The overload with an error code does not throw, as a destructor must not.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return (path_ / rel).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // The stream is closed on return, so the bytes can be seen by the code under test right after
    // the call.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace forktest
