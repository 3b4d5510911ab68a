#include "FrontEnd/C/CParser.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CMemberPointer.h"

IntegralType stbool = {{TK_INT, 1}, IT_BOOL};
IntegralType stchar = {{TK_INT, 1}, IT_CHAR};
IntegralType stsignedchar = {{TK_INT, 1}, IT_SCHAR};
IntegralType stunsignedchar = {{TK_INT, 1}, IT_UCHAR};
IntegralType stwchar = {{TK_INT, 2}, IT_WCHAR_T};
IntegralType stsignedshort = {{TK_INT, 2}, IT_SHORT};
IntegralType stunsignedshort = {{TK_INT, 2}, IT_USHORT};
IntegralType stsignedint = {{TK_INT, 4}, IT_INT};
IntegralType stunsignedint = {{TK_INT, 4}, IT_UINT};
IntegralType stsignedlong = {{TK_INT, 4}, IT_LONG};
IntegralType stunsignedlong = {{TK_INT, 4}, IT_ULONG};
IntegralType stsignedlonglong = {{TK_INT, 8}, IT_LONGLONG};
IntegralType stunsignedlonglong = {{TK_INT, 8}, IT_ULONGLONG};
IntegralType stfloat = {{TK_FLOAT, 4}, IT_FLOAT};
IntegralType stdouble = {{TK_FLOAT, 8}, IT_DOUBLE};
IntegralType stlongdouble = {{TK_FLOAT, 8}, IT_LONGDOUBLE};
Type stvoid = {TK_VOID, 0};

bool CParser_IsUnsignedType(const Type *type) {
    if (type->kind == TK_ENUM)
        type = static_cast<const EnumType *>(type)->underlying;
    switch (type->kind) {
    case TK_INT:
        switch (static_cast<const IntegralType *>(type)->integral & 0xFF) {
        case IT_BOOL:
        case IT_UCHAR:
        case IT_WCHAR_T:
        case IT_USHORT:
        case IT_UINT:
        case IT_ULONG:
        case IT_ULONGLONG:
            return true;
        case IT_CHAR:
            return copts.unsigned_char != 0;
        default:
            return false;
        }
    case TK_POINTER:
        return true;
    default:
        return false;
    }
}

uint32_t CParser_GetTypeQualifiers(const Type *type, uint32_t qual) {
    while (type->kind == TK_ARRAY)
        type = static_cast<const ArrayType *>(type)->element;
    switch (type->kind) {
    case TK_POINTER:
        return static_cast<const PointerType *>(type)->qual;
    case TK_MEMBERPOINTER:
        return static_cast<const MemberPointerType *>(type)->qual;
    default:
        return qual;
    }
}

Object *CParser_StandInCurrentFunction = nullptr;
FunctionParam CParser_EllipsisParam = {};
FunctionParam CParser_OldStyleParam = {};
