// Initializers and data definitions: what an object holds when the program
// starts (a data image with relocations, handed to object output) or when
// control reaches its declaration (initialization code), the C tentative
// definitions, and the pools that give string literals and constant blocks
// an object of their own.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Common/CPrepLexer.h"

struct ENode;
struct ENodeList;
struct NameNode;
struct Object;
struct Statement;
struct Type;

// ---- parsed initializers -------------------------------------------------

enum : uint8_t {
    INIT_KIND_EXPR = 0,    // = expression
    INIT_KIND_ARGS = 1,    // ( expression list )
    INIT_KIND_LIST = 2,    // = { ... } parsed ahead
    INIT_KIND_TOKENS = 3,  // = { ... } still in the token stream (current: the first token inside)
};

struct Designator {
    ENode *firstIndex;  // [i] or the first of [i ... j]; null for a member
    ENode *lastIndex;   // the last of a range; null otherwise
    NameNode *member;   // .name or name:; null for an index
};

// One element of a parsed brace list: a value, a nested list (or {}), or a
// designator naming what the next element initializes.
struct InitElement {
    InitElement *next;
    InitElement *nested;
    ENode *value;
    Designator *designator;
    SourceRef position;
};

struct Initializer {
    void *value;  // kind 0: ENode*; 1: ENodeList*; 2: first InitElement* (null for {}); 3: unused
    uint8_t kind;
};

// ---- the image -----------------------------------------------------------

// An address patched into the image: the pointer at `offset` gets the
// target's address plus `addend` (the bytes there stay zero).
struct InitReloc {
    InitReloc *next;
    Object *target;
    uint32_t offset;
    int32_t addend;
};

// A part the image cannot hold, done by code: a value that is no constant,
// or a member that needs construction (value null).
struct DynamicInit {
    DynamicInit *next;
    Type *type;
    ENode *value;
    uint32_t offset;
};

// The image of one object under construction. The bytes are one block
// that grows geometrically while an array of unknown bound is filled; every
// store goes through a bounds check, so nothing is ever written past it.
struct InitImage {
    uint8_t *data;
    int32_t position;  // write position within the object; the total size when finished
    int32_t capacity;
    int32_t extraSize;         // bytes past the declared type (flexible array member)
    DynamicInit *dynamics;     // in initializer order
    DynamicInit *lastDynamic;  // the list's tail, so a part is added in constant time
    InitReloc *relocs;         // newest first
    uint8_t dynamicAllowed;
    uint8_t abandoned;  // the image could not be made; the initializer is passed over
};

// The reading position in an initializer: a parsed list or the token stream.
struct InitCursor {
    InitElement *element;  // list mode: the current element
    ENode *ahead;          // token mode: the value already read
    uint8_t listMode;
};

// ---- entry points ----------------------------------------------------------

void CInit_ParseDataDefinitionInit(Object *object);
void CInit_InitializeStaticData(Object *object, Initializer *init, Statement *insertAfter, bool localStatic);
void CInit_InitializeAutoObject(Object *object, Initializer *init, Statement *insertAfter, bool keepTemporary);

// ---- parsing ----------------------------------------------------------------

Initializer *CInit_ParseInitializer(Type *type, bool parseBracesAhead);
InitElement *CInit_ParseBraceList();
bool CInit_ParseDesignator(Designator *out);
ENode *CInit_ParseInitValue(ENode *node);
// After ( type-name ) with '{' current: the literal's node, or the code
// that fills a temporary when some value is not constant.
ENode *CInit_ParseCompoundLiteral(Type *type, uint32_t qual);

// ---- the image ----------------------------------------------------------------

void CInit_InitImage(InitImage *image, Type *type, uint32_t qual);
void CInit_BuildImage(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool dynamicAllowed);
void CInit_InitElement(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual);
void CInit_InitArray(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool elided);
void CInit_InitStruct(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool elided);
void CInit_InitClass(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool elided);
void CInit_StringToCharArray(InitImage *image, ENode *value, Type *arrayType);
// The bytes and addresses of a compound literal at the write position.
void CInit_CopyLiteralBytes(InitImage *image, ENode *literal);
void CInit_StorePointerValue(InitImage *image, ENode *value, Type *type, uint32_t qual);
// A value the code the image's owner runs stores at the write position
// (error 25 where the image allows no such code).
void CInit_AddDynamic(InitImage *image, Type *type, ENode *value);
uint32_t CInit_FillArrayRange(InitImage *image, InitCursor *cursor, Type *arrayType, uint32_t qual,
                              uint32_t elementSize, int32_t base, uint32_t first, uint32_t last, bool unknownBound);
bool CInit_GetConstAddress(ENode *expr, Object **object, CInt64 *offset, bool localsAllowed);

// ---- initialization code ------------------------------------------------------

// Where initialization code goes.
enum : uint8_t {
    INIT_CODE_AUTO = 0,     // statements of the function body
    INIT_CODE_STARTUP = 1,  // the unit's list of start-up initializers
    INIT_CODE_GUARDED = 2,  // guarded statements of a local static
};

struct CodeLabel;
struct EHActionRecord;
struct InitCodeContext {
    Object *object;          // the object initialized (the temporary for a moment while a reference's is built)
    Statement *insertPoint;  // new statements go after it (advancing); null: appended
    Object *guard;           // a local static's guard object, made on first use
    CodeLabel *skipLabel;    // the label after a local static's guarded code
    Object *refTemporary;    // the temporary a reference was bound to, when asked to keep it
    uint8_t mode;            // INIT_CODE_...
    uint8_t keepTemporary;
    // Class temporaries moved out of a part's statement into locals, so
    // that they outlive it (built first, first here).
    std::vector<Object *> kept;
    // The parts' own temporaries are kept too (an array's elements built
    // from a brace list, whose temporaries last to the list's end).
    uint8_t keepPartTemporaries;
    // Outside a function body the same list is one initializer: its code
    // is gathered here while `gathering` is set.
    ENode *gathered;
    uint8_t gathering;
    // A local static's class parts while they are built with exceptions
    // on: each is destroyed through a local pointer when a later part
    // throws; `partsBase` is the chain in force before the first of them.
    uint8_t staticParts;
    EHActionRecord *partsBase;
};

// Whether a local static's parts go out a statement at a time, so that
// those built are destroyed when a later one throws (not at exit, which only
// the whole object, once built, is registered for).
bool CInit_BuildsStaticParts(const InitCodeContext *context);
// Before the first part: the chain the parts are registered on.
void CInit_BeginStaticParts(InitCodeContext *context);
// The class part at `offset` of the local static being built is destroyed
// when a later part throws.
void CInit_RegisterStaticPart(InitCodeContext *context, uint32_t offset, Object *destructor);
// All parts built: the chain before them is in force again.
void CInit_EndStaticParts(InitCodeContext *context);
// An ECOMPOUNDLITERAL node carries its literal's finished image (bytes,
// size in `position`, relocations) in `payload`.
Statement *CInit_EmitInitCode(InitCodeContext *context, ENode *expr);
// After a local static's guarded code: the guard's set and the label the
// test skips to.
void CInit_EndGuardedInit(InitCodeContext *context);
ENode *CInit_MakeDynamicAssign(ENode *previous, ENode *target, uint32_t offset, Type *type, ENode *value);
// With `parts` (a function body's object), the code goes out as statements,
// a class part at a time, and nothing is returned.
ENode *CInit_ImageToCode(InitImage *image, Object *object, Type *type, uint32_t qual, bool result,
                         InitCodeContext *parts = nullptr);
ENode *CInit_InitReference(InitCodeContext *context, ENode *value);
// Moves the class temporaries that every evaluation of `value` builds into
// locals of their own, appended to the context's kept list: the end of the
// statement that holds `value` no longer destroys them. Outside a function
// body each becomes an object of its own, destroyed at exit.
void CInit_KeepTemporaries(InitCodeContext *context, ENode *value);
struct ClassType;
// Constructs a class object (or the member at `offset`) of the context's
// object; `direct` is the argument-list form, else copy-initialization.
void CInit_ConstructClassObject(InitCodeContext *context, uint32_t offset, ClassType *tclass, ENodeList *args,
                                bool direct);
ENode *CInit_RegisterDestructor(InitCodeContext *context, uint32_t offset, Object *destructor);
// The context's object is an array of `tclass` without initializer.
void CInit_ConstructClassArray(InitCodeContext *context, ClassType *tclass);
// A static array of `tclass` objects: the registration (after
// `construction`, when given) of the function that destroys it at exit.
ENode *CInit_ArrayDestructorRegistration(InitCodeContext *context, ClassType *tclass, ENode *construction);
// The brace list of an array of class objects, element by element from
// `offset` of the context's object; `elided` when reached without braces.
void CInit_InitClassArrayFromList(InitCodeContext *context, uint32_t offset, InitCursor *cursor, Type *arrayType,
                                  uint32_t qual, bool elided);
Statement *CInit_ConstructArrayLoop(Statement *insertPoint, ClassType *tclass, Object *ctor, Object *dtor,
                                    ENode *address, uint32_t count);
ENode *CInit_CompoundLiteral(ENode *node);
// The (code, object value) pair of a filled literal as one lvalue.
ENode *CInit_LiteralLValue(ENode *code);
bool CInit_FoldConstScalar(Object *object, ENode *value);
// The value kept in a floating object whose value is known.
double CInit_KnownFloatValue(const Object *object);
void CInit_EmitConstObjectData(Object *object);

// ---- data definition ----------------------------------------------------------

void CInit_DeclareDataCore(Object *object, const void *data, InitReloc *relocs, uint32_t size, bool readOnly);
void CInit_DeclareData(Object *object, const void *data, InitReloc *relocs, uint32_t size);
void CInit_DeclareReadOnlyData(Object *object, const void *data, InitReloc *relocs, uint32_t size);
InitReloc *CInit_CopyRelocList(const InitReloc *list);
void CInit_Init();
void CInit_DefineTentativeObjects();
void CInit_EmitDeferredPCHData();
// Data definitions or tentative definitions wait for the end of the unit.
bool CInit_HoldsDefinitions();

// A data definition of a header being precompiled, kept for the compile
// that loads it: the object, its bytes (none: zero-filled), relocations, and
// where it stood among the header's static functions. A tentative one is
// defined at the end of the loading unit, as from the header's text.
struct CInitHeaderData {
    Object *object = nullptr;
    bool hasData = false;
    std::vector<uint8_t> bytes;
    std::vector<InitReloc> relocs;  // `next` unused
    uint32_t size = 0;
    bool readOnly = false;
    bool tentative = false;
    uint32_t functionsBefore = 0;
    uint32_t bodiesBefore = 0;  // the inline bodies defined before it
    // A pooled constant block (CInit_DeclarePooledData), which identical
    // blocks of the loading unit share: 1, plus 2 when pascal, 4 when wide.
    uint8_t pooled = 0;
    // Written ahead of its place: an earlier generation's identical block
    // took it (CInit_ClaimHeaderData).
    bool claimed = false;
};
// The header's definitions: in definition order, then the tentative ones in
// the order the end of the unit defines them.
std::vector<CInitHeaderData> CInit_HeaderData();
// A loaded header's definitions: installed, then emitted where they stood
// (`CInit_EmitHeaderData(n)` writes those made before static function n,
// `CInit_EmitHeaderData(n, b)` those among them made before body b + 1;
// UINT32_MAX writes the rest); the tentative ones join the unit's list.
void CInit_LoadHeaderData(std::vector<CInitHeaderData> list);
void CInit_EmitHeaderData(uint32_t functionsDefined, uint32_t bodiesDefined = UINT32_MAX);
// A loaded pooled block that a static function's generation shares before
// the header's text defined it: where the text creates it, so it takes the
// next unique name and is written now. False for any other object.
bool CInit_ClaimHeaderData(Object *object);
bool CInit_IsClaimedHeaderData(const Object *object);

// ---- pooled constants and string pools ----------------------------------------

struct PooledBlock {
    PooledBlock *next;
    Object *object;
    uint32_t offset;
    const uint8_t *bytes;
    uint32_t size;
    uint8_t pascal;
    uint8_t wide;
};

Object *CInit_DeclarePooledData(const void *bytes, uint32_t size, bool pascal, bool wide);
// The pooled kind (as CInitHeaderData::pooled) of each object that holds a
// pooled block.
std::unordered_map<const Object *, uint8_t> CInit_PooledObjects();
// A loaded header's pooled block: later identical blocks share its object.
void CInit_RepoolData(Object *object, const uint8_t *bytes, uint32_t size, uint8_t pooled);
void CInit_RewriteStringLiteral(ENode *node);
PooledBlock *CInit_PoolString(const void *bytes, uint32_t size, bool pascal);
PooledBlock *CInit_PoolWideString(const void *bytes, uint32_t size);
void CInit_FlushStringPools();
