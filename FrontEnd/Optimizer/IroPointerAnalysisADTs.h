// The records pointer analysis computes with: the pieces of memory it can
// name (blocks), places in them (locations), sets of at most four places,
// and the maps from pointer-holding places to the places they may point to.
//
// Sets and maps hold their locations by value; the blocks they name live in
// the analysis' block store until the function's results are freed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Object;
struct Type;
struct ENode;
struct LinearNode;

enum PAMemoryBlockKind : uint8_t {
    PAMB_UNKNOWN = 1,  // any memory
    PAMB_GLOBAL = 2,   // a group of objects: globals, or what a parameter pointed to on entry
    PAMB_LOCAL = 3,    // a local of the function (parameters included)
    PAMB_HEAP = 4,
    PAMB_INT = 5,  // an absolute address
    PAMB_STRING = 6,
    PAMB_LABEL = 7,
};

// The objects one global block stands for. A group without a real object
// (global data, fixed address or function) is a parameter's representative:
// the memory the parameter pointed to when the function was entered.
struct PAObjectGroup {
    std::vector<Object *> objects;
    uint32_t number;
};

struct PALocalVar {
    Object *object;           // null for a parameter known by name only
    std::string name;         // empty when the object has no name
    int32_t paramIndex = -1;  // a parameter known by name: its position
};

struct PAHeapSite {
    const void *site;
};

struct PAMemoryBlock {
    uint8_t kind;    // PAMemoryBlockKind
    void *payload;   // PAObjectGroup, PALocalVar, PAHeapSite, the string or label ENode
    uint64_t value;  // PAMB_INT: the address
};

extern PAMemoryBlock *PA_UnknownBlock;
extern uint32_t PA_NextGroupNumber;

// Sizes of accesses; an access without a type has this size.
constexpr uint32_t kPAUnknownSize = 0xFFFFFFFFu;

// A place in a block. A known location is the place at `offset` (stride 0)
// or every place offset + k * stride; stride 1 is any byte of the block.
// Offsets are kept as 0: a non-zero offset makes the location the whole
// block (stride 1). An unknown location may be restricted to one block.
struct PALocation {
    PAMemoryBlock *block = nullptr;
    Type *type = nullptr;  // the pointer type designating the place
    int64_t offset = 0;
    uint32_t stride = 0;
    PAMemoryBlock *restriction = nullptr;  // unknown locations only
};

extern const PALocation PA_UnknownLocation;

bool PALocation_IsUnknown(const PALocation &l);
// An unknown location that is not restricted to a block.
bool PALocation_IsUnrestricted(const PALocation &l);

void PAMemoryBlock_Init(PAMemoryBlock *block, uint8_t kind, void *payload);
bool PAMemoryBlock_Equal(const PAMemoryBlock *a, const PAMemoryBlock *b);

// A location on `block`: an absolute-address block gives the unknown
// location carrying `type`.
PALocation PALocation_Init(PAMemoryBlock *block, int64_t offset, uint32_t stride, Type *type);
// An unknown location of the type, restricted to `restriction` when given.
PALocation PALocation_Unknown(Type *type, PAMemoryBlock *restriction = nullptr);
bool PALocation_Equal(const PALocation &a, const PALocation &b);
// Whether an entry at `e` already describes the place `n` (adding `n` to a
// map holding `e` would say nothing new).
bool PALocation_Covers(const PALocation &e, const PALocation &n);
// May an access of `sizeA` bytes at `a` share a byte with one of `sizeB` at
// `b`. An unknown location restricted to a block overlaps every place of
// that block.
bool PALocation_Overlap(const PALocation &a, uint32_t sizeA, const PALocation &b, uint32_t sizeB);
bool PALocation_MayAlias(const PALocation &a, const PALocation &b);
// Moves the location by `delta` bytes (known locations only).
void PALocation_AddOffset(PALocation &l, int64_t delta);

constexpr uint32_t PA_MAX_SET_LOCATIONS = 4;

// At most four distinct known locations, or one unknown location alone.
struct PALocationSet {
    std::vector<PALocation> locations;

    bool empty() const { return locations.empty(); }
    uint32_t count() const { return uint32_t(locations.size()); }
    bool HasUnknown() const { return !locations.empty() && PALocation_IsUnknown(locations.front()); }
};

// Adds a copy; returns whether the set changed.
bool PALocationSet_Add(PALocationSet &set, const PALocation &location);
bool PALocationSet_AddAll(PALocationSet &set, const PALocationSet &from);
// Same count and every location of one equal to one of the other.
bool PALocationSet_Equal(const PALocationSet &a, const PALocationSet &b);
bool PALocationSet_MayAlias(const PALocationSet &a, const PALocationSet &b);
// Every location becomes the whole of its block (the value moved by an
// amount the analysis does not know).
void PALocationSet_Spread(PALocationSet &set);

// The memory at `location` (an access of `size` bytes) may hold a pointer
// to any of `targets`.
struct PAPointsToEntry {
    PALocation location;
    uint32_t size;
    PALocationSet targets;
};

struct PAPointsToMap {
    std::vector<PAPointsToEntry> entries;
};

// The entry that covers the access, or null.
const PAPointsToEntry *PAPointsToMap_Find(const PAPointsToMap &map, const PALocation &location, uint32_t size);
// Adds the entry unless a covering one is there; every entry the new one
// overlaps goes first. An untyped unrestricted unknown location empties
// the map and is not stored.
bool PAPointsToMap_Add(PAPointsToMap &map, const PAPointsToEntry &entry);
void PAPointsToMap_Remove(PAPointsToMap &map, const PALocation &location);
// Independent of the order of entries and of targets.
bool PAPointsToMap_Equal(const PAPointsToMap &a, const PAPointsToMap &b);

// The size of the value a pointer of `type` designates, or kPAUnknownSize.
uint32_t PA_TargetSize(const Type *type);

// What a function's annotations say of it: what places point to when it is
// entered and when it returns, and the places it may modify. The places
// are the annotations' own: globals, the function's parameters by
// position, parameter representatives (the memory a parameter pointed to
// on entry, numbered), heap blocks each call makes, and the result slot.
struct PAFunctionSummary {
    PAPointsToMap entryMap;
    PAPointsToMap exitMap;
    PALocationSet modifies;  // a new summary: the unrestricted unknown place
    bool hasResult = false;
    PALocation result;  // the return-value slot, once named
    PAFunctionSummary *next = nullptr;
};

// A call's argument bound to the callee's parameter, or a global the
// callee's summary names; `group` is the memory the parameter (or global)
// stands for in the callee once the summary's entries name it.
struct PAParamBinding {
    LinearNode *actual;  // null for a global
    Object *param;
    PAObjectGroup *group;
};

// One application of a function: the function under analysis at the
// bottom of the call stack, and above it a callee whose summary is being
// applied at `call`. A null summary is an unknown one.
struct PACallFrame {
    Object *function;
    PAFunctionSummary *summary;
    const LinearNode *call;  // null at the bottom
    std::vector<PAParamBinding> bindings;
    // The caller's map before the call: what memory held when the callee
    // was entered, in the caller's terms.
    const PAPointsToMap *callerMap = nullptr;
};
