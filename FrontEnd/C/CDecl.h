// Type records of the front end. Every type is a record that begins with the
// common head {kind, size}; the kind says which longer record it is.
//
// Only the records and fields that the support library reads so far are
// declared; the declaration code completes them.
#pragma once

#include <cstdint>

struct NameNode;
struct ScopeRecord;
struct FunctionParam;
struct Object;

enum TypeKind : uint8_t {
    TK_VOID = 0,
    TK_INT = 1,
    TK_FLOAT = 2,
    TK_ENUM = 3,
    TK_STRUCT = 4,
    TK_CLASS = 5,
    TK_FUNC = 6,
    TK_BITFIELD = 7,
    TK_LABEL = 8,
    TK_TEMPLDEP = 9,
    TK_MEMBERPOINTER = 10,
    TK_POINTER = 11,
    TK_ARRAY = 12,
};

enum IntegralCode : uint32_t {
    IT_BOOL = 0,
    IT_CHAR = 1,
    IT_SCHAR = 2,
    IT_UCHAR = 3,
    IT_WCHAR_T = 4,
    IT_SHORT = 5,
    IT_USHORT = 6,
    IT_INT = 7,
    IT_UINT = 8,
    IT_LONG = 9,
    IT_ULONG = 10,
    IT_LONGLONG = 11,
    IT_ULONGLONG = 12,
    IT_FLOAT = 13,
    IT_DOUBLE = 14,
    IT_LONGDOUBLE = 15,
};

// Qualifier word bits used by the target description.
enum : uint32_t {
    Q_CONST = 0x1,
    Q_VOLATILE = 0x2,
    Q_REFERENCE = 0x20,
    Q_EXPLICIT = 0x40,
    Q_ALIGNED_MASK = 0x1E000000,  // explicit alignment code, bits 25-28
};
constexpr int Q_ALIGNED_SHIFT = 25;

struct Type {
    uint8_t kind;   // TypeKind
    uint32_t size;  // bytes; 0 while incomplete
};

// Kinds 1 and 2: the sixteen shared built-in records.
struct IntegralType : Type {
    uint32_t integral;  // IntegralCode; only the low byte is read
};

struct PointerType : Type {
    Type *target;
    uint32_t qual;  // bit 0x20 makes the record a reference
};

struct ArrayType : Type {
    Type *element;
    uint32_t count;
    uint8_t variable;
    uint8_t variableByElement;
};

struct StructField {
    StructField *next;
    Type *type;
    NameNode *name;
    uint32_t offset;
    uint32_t qual;
};

enum : uint8_t {
    STRUCT_KIND_STRUCT = 0,
    STRUCT_KIND_UNION = 1,
    STRUCT_KIND_M64 = 4,
    STRUCT_KIND_M128 = 5,
    STRUCT_KIND_M128D = 6,
    STRUCT_KIND_M128I = 7,
};

struct StructType : Type {
    NameNode *tag;
    StructField *members;
    uint16_t align;
    uint8_t stype;    // struct kind
    uint8_t defined;
};

struct EnumType : Type {
    ScopeRecord *scope;
    uint8_t flags;
    void *enumerators;
    Type *underlying;
    NameNode *name;
};

struct ClassType;

struct BaseClassRecord {
    BaseClassRecord *next;
    ClassType *base;
    uint32_t offset;
    uint32_t vtableWord;
    uint8_t access;
    uint8_t isVirtual;
};

struct VirtualBaseRecord {
    VirtualBaseRecord *next;
    ClassType *base;
    uint32_t offset;
};

// A non-static data member of a class.
struct ClassMember {
    uint8_t access;
    uint8_t anonymous;
    ClassMember *next;
    NameNode *name;
    Type *type;
    uint32_t qual;
    int32_t offset;
};

struct ClassVTable;

struct ClassType : Type {
    ScopeRecord *members;
    NameNode *name;
    BaseClassRecord *bases;
    VirtualBaseRecord *vbases;
    ClassMember *ivars;  // data members in declaration order
    ClassVTable *vtable; // null = no virtual table
    void *sominfo;
    void *friends;
    uint32_t sizeWithoutVBases;
    uint16_t flags;
    uint8_t mode;         // class key: 0 struct, 1 union, 2 class
    uint8_t objectModel;
    uint16_t align;
    uint8_t eflags;
    void *uuid;
};

enum : uint16_t {
    CLASS_FLAGS_DEFINED = 0x0002,
    CLASS_FLAGS_HAS_VBASES = 0x0020,
    CLASS_FLAGS_TEMPL_INST = 0x0800,
};

enum : uint32_t {
    FUNC_FLAGS_PASCAL = 0x1,
    FUNC_FLAGS_METHOD = 0x10,
    FUNC_FLAGS_CONVERSION = 0x40,
    FUNC_FLAGS_COMPILER_GENERATED = 0x100,
    FUNC_FLAGS_CONSTRUCTOR = 0x1000,
    FUNC_FLAGS_DESTRUCTOR = 0x2000,
};

struct FunctionType : Type {
    FunctionParam *args;
    void *exspecs;
    Type *result;
    uint32_t resultQual;
    uint32_t flags;
    uint16_t attributes;   // dllexport/dllimport and calling-convention bits
    uint16_t declspecFlags;
    uint16_t reserved;
    uint8_t extra;
};

struct BitfieldType : Type {
    Type *bitfieldType;  // declared integral (or enumeration) type
    uint8_t offset;      // bit position, written by the struct layout
    uint8_t bitlength;   // width in bits
};

// One parameter of a function type. Only the fields the diagnostics read are
// declared so far.
struct FunctionParam {
    FunctionParam *next;
    Type *type;
    uint32_t qual;
};

// Kind 9, size 1: a type that depends on template parameters. The two words
// mean by dependence kind: 0 and 11 template parameter (index, nesting
// level); 1 member of a dependent type (that type, the member's NameNode);
// 2 template with dependent arguments (template type, TemplArg list); 3, 5, 6
// array with a dependent bound (element type, bound ENode); 4 dependent
// template instance (dependent type, TemplArg list); 7 wrapped type; 9
// typeof (ENode).
struct TemplDepType : Type {
    uint8_t dtype;
    void *first;
    void *second;
};
