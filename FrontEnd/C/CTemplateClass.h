// Class templates: instantiation of class-template instances on demand.
//
// STAND-IN: the template machinery is not built yet; no class-template
// instance can exist, and instantiation fails.
#pragma once

struct ClassType;

// Instantiates a class-template instance; true when the class is complete.
bool CTemplClass_Instantiate(ClassType *instance);
