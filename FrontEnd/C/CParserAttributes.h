// The vendor syntax of declarations: GCC `__attribute__` lists, Microsoft
// `__declspec` words and the `asm` register binding of a register
// variable. Each parser turns its syntax into bits of the declaration-info
// record or of a struct type.
#pragma once

#include <cstdint>

struct Type;
struct DeclaratorInfo;

// At `__attribute__`: reads every group that follows. `type` is the struct
// or class type the attributes follow, or null; `info` the declaration.
void CParser_ParseAttribute(Type *type, DeclaratorInfo *info);
// At `__attribute__`: passes over one list unread and leaves the token
// after it current.
void CParser_SkipAttribute();
// At the `(` after `__declspec`: reads the word and its arguments and leaves
// the `)` current. In a class head `novtable` is allowed and the
// function-only words are not.
void CParser_ParseDeclSpec(DeclaratorInfo *info, bool classHead);
// At `asm` after a declarator: binds a register variable to the named
// register.
void CParser_ParseRegisterName(DeclaratorInfo *info);

// The alignment code of bits 25-28 of a qualifier word for an alignment in
// bytes, or -1 for an alignment that has none.
int CParser_AlignmentCode(int64_t bytes);
