// Class templates: instantiation of class-template instances on demand.
//
// STAND-IN: the template machinery is not built yet; no class-template
// instance can exist, and instantiation fails.
#pragma once

#include <cstdint>

struct ClassType;

// Instantiates a class-template instance; true when the class is complete.
bool CTemplClass_Instantiate(ClassType *instance);

// ---- stand-in until template declarations land ---------------------------
// Called with `template` current at namespace scope (class null) or in a
// class body; reports that templates are not implemented and consumes the
// declaration.
void CTempl_ParseTemplateDecl(ClassType *tclass, uint8_t access);
// ---- end of the stand-in -------------------------------------------------
