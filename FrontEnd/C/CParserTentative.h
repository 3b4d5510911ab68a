// Tentative parsing: whether the tokens ahead form a type-id, a declaration
// or a parameter list, answered by trying to parse them under an error trap
// and restoring the token position and the scope state afterwards; and the
// parser of operator names after the keyword `operator`.
#pragma once

#include <cstdint>

struct Type;
struct ScopeRecord;
struct DeclaratorInfo;

// The type-id at the current token, left consumed, or null with the
// position restored. With `bareTemplate` a class template's name without
// arguments is accepted and *bareTemplate tells whether that happened.
Type *CParser_TryParseTypeId(uint32_t *qual, bool *bareTemplate);
// Whether the tokens after the current one start a type-id.
bool CParser_IsTypeIdAhead();
bool CParser_IsDeclarationAhead(bool parseDeclarator, bool noNameAllowed, bool abstract, bool identIsType,
                                int16_t endToken);
// The caller restores the position.
bool CParser_TryParseDeclaration(bool parseDeclarator, bool noNameAllowed, bool abstract, int16_t endToken);
bool CParser_IsParamListAhead(ScopeRecord *scope);
// 0 a parameter declaration, 1 not one, 2 a declaration that may go on.
int CParser_ClassifyParamDecl(ScopeRecord *scope);
bool CParser_ParseOperatorName(int16_t *token, bool allowConversion, bool parseConversionType, Type **type,
                               uint32_t *qual);
