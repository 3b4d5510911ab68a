// Direct-to-SOM classes: class records, method numbering, the class data
// the SOM run-time builds its classes from, and the SOM pragmas.
#pragma once

#include <cstdint>

struct ClassType;
struct FunctionType;

void CSOM_Init(bool afterPrecompiledHeader);
void CSOM_MakeClassDataObject(ClassType *tclass);
void CSOM_CheckMethodTypes(FunctionType *type);
void CSOM_NumberMethods(ClassType *tclass);
void CSOM_WriteClassData(ClassType *tclass);

std::uint8_t CSOM_PragmaReleaseOrder();
std::uint8_t CSOM_PragmaClassVersion();
std::uint8_t CSOM_PragmaMetaClass();
std::uint8_t CSOM_PragmaCallStyle();
