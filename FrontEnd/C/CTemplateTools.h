// Template tools: instance records and the instantiation stack.
//
// STAND-IN: only the records the diagnostics print are here; the template
// machinery builds and fills them.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"

struct ENode;

// One template argument: kind 0 type, 1 non-type expression, 2 template.
struct TemplArg {
    TemplArg *next;
    uint8_t kind;
    Type *type;     // kinds 0 and 2
    ENode *expr;    // kind 1
    uint32_t qual;
};

// A class-template instance (flags hold CLASS_FLAGS_TEMPL_INST).
struct TemplClassInst : ClassType {
    TemplArg *args;       // the list by which the instance is looked up
    ClassType *templ;     // the class template it is an instance of
};

// The instance record of a class type; the instance bit must be set.
TemplClassInst *CTemplTool_AsTemplClassInst(ClassType *tclass);

// One entry of the instantiation stack, newest on top.
struct TemplStack {
    TemplStack *next;     // older
    void *subject;        // a function Object or a class type
    uint8_t isFunc;
    uint8_t isPOI;        // the point of instantiation
};
extern TemplStack *CTemplTool_InstantiationTop;

struct TemplDepType;

// STAND-INS until templates are built: no template context exists, and two
// dependent types are equal only when they are one record.
bool CTemplTool_InTemplateContext();
bool CTemplTool_EqualDependentTypes(TemplDepType *a, TemplDepType *b);
// The dependent type names the class template (never so far).
bool CTemplTool_DependentNamesTemplate(TemplDepType *dependent, ClassType *classTemplate);

// The template instantiation nesting limit; #pragma template_depth sets it.
extern uint32_t templateDepthLimit;
