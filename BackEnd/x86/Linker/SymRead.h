// Reading the compiler's symbolic debug sections (".SYM$DBG" records and
// types, ".SYM$NAM" names; all numbers big-endian) into checked host
// records. Every read is bounded by its section; the dump, the line walker
// and the .SYM file writer all read through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SymReadVar {
    uint32_t name;
    uint32_t type;
    uint8_t kind;     // in-memory flag
    uint8_t storage;  // storage class
    uint32_t value;
};

struct SymReadChunk {
    int16_t kind;     // 0/1 routine, 2 global variable, 3 source break
    uint32_t offset;  // from the start of the section
    uint32_t name = 0;
    // Routines: the section within the object, the declaration offset, the
    // line pairs (without the end pair), the end pair's source offset, the
    // code size and the variables. Globals: type, declaration offset,
    // section, static flag, value. Source breaks: the date.
    uint32_t section = 0;
    uint32_t declOffset = 0;
    uint32_t pairsOffset = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // {code offset, source offset}
    uint32_t endOffset = 0;
    uint32_t codeSize = 0;
    std::vector<SymReadVar> vars;
    uint32_t type = 0;
    uint8_t isStatic = 0;
    uint32_t value = 0;
    uint32_t date = 0;
};

struct SymReadMember {
    uint32_t name;
    uint32_t type;   // a bit-field's packed word
    uint32_t value;  // offset (complemented for a bit-field) or enumerator value
};

struct SymReadType {
    int16_t kind;     // 0..8
    uint32_t offset;  // from the start of the section
    uint32_t size;    // bytes of the record
    int32_t number;   // the record's own number, negative
    // Fields after kind and number, in record order (kind by kind: pointer
    // {levels, target}; array {size, element size, element}; structure
    // {name, size}; enumeration {name, base}; packed array {packed, size,
    // index, element, name}; range {name, base, size, low, high}; set
    // {name, base, size}; constant enumeration {name}; string {size, name}).
    uint32_t f[5] = {0, 0, 0, 0, 0};
    std::vector<SymReadMember> members;  // structures, enumerations, constants (names in `name`)
};

struct SymReadData {
    uint32_t typeOffset = 0;
    uint32_t typeCount = 0;
    uint32_t anonCount = 0;
    std::vector<SymReadChunk> chunks;
    std::vector<SymReadType> types;
    bool illegalType = false;  // the type list ended at a record of unknown kind
};

// A bit-field member of a structure record: its offset word is negative.
inline bool SymRead_IsBitfield(const SymReadMember &m) { return int32_t(m.value) < 0; }

// false with the reason in `error` ("Unknown SYM chunk (%d)\n" or "SYM data
// appears to be corrupt\n" and a detail in `detail`).
bool SymRead_Parse(const uint8_t *data, uint32_t size, SymReadData *out, std::string *error,
                   std::string *detail = nullptr);
// names[n] for 1 <= n < names.size(); names[0] is empty.
bool SymRead_Names(const uint8_t *data, uint32_t size, std::vector<std::string> *names, std::string *detail);
