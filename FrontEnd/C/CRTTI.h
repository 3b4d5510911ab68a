// Run-time type information: the type descriptor objects that virtual
// tables point at, and their data (the type's readable name and, for a
// class, the table of its bases with their offsets).
#pragma once

#include <cstdint>

struct ENode;
struct Object;
struct Type;

// The descriptor object of a type; a class's is made on first request and
// kept in the class record.
Object *CRTTI_GetTypeInfoObject(Type *type, uint32_t qual);
// Declares the descriptor's 8 bytes: the address of the pooled readable
// name and the address of the class's base table, or 0.
void CRTTI_WriteTypeDescriptor(Object *descriptor, Type *type, uint32_t qual);

// typeid and the named casts. The parse operations start at the keyword and
// return the long 0 after a parse failure; the expression operations are
// also what template instantiation calls for the dependent forms.
ENode *CRTTI_ParseTypeid();
ENode *CRTTI_ParseDynamicCast();
ENode *CRTTI_ParseStaticCast();
ENode *CRTTI_ParseReinterpretCast();
ENode *CRTTI_ParseConstCast();
// The parse operation of `token`: one of the four cast keywords or typeid.
ENode *CRTTI_ParseNamedCast(int16_t token);
// `operand` or else `type` with `qual`.
ENode *CRTTI_TypeidExpr(ENode *operand, Type *type, uint32_t qual);
ENode *CRTTI_DynamicCastExpr(ENode *operand, Type *type, uint32_t qual);
ENode *CRTTI_StaticCastExpr(ENode *operand, Type *type, uint32_t qual);
ENode *CRTTI_ReinterpretCastExpr(ENode *operand, Type *type, uint32_t qual);
ENode *CRTTI_ConstCastExpr(ENode *operand, Type *type, uint32_t qual);
// Error 159 when the cast drops a const or volatile below the first
// pointer level; false then.
bool CRTTI_CheckCastConstness(Type *from, uint32_t fromQual, Type *to, uint32_t toQual);
