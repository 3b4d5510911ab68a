// Class templates: their records, the out-of-class definitions of their
// members, and their instances.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CTemplTool.h"

struct Object;

// An out-of-class definition of a member of a class template, or a member
// function body written in the class: kept as tokens until instantiation.
struct TemplMemberDef {
    TemplMemberDef *next;
    TemplateParam *params;   // the definition's own list when it equals the template's
    Object *member;
    TokenList tokens;
};

// A partial specialisation with its argument pattern.
struct PartialSpecEntry {
    PartialSpecEntry *next;
    ClassTemplateRecord *templ;
    TemplArg *args;
};

// What a class template's body does that its class record cannot show,
// replayed in each instance: kind 3 a base whose type is dependent.
struct ClassTemplateAction {
    ClassTemplateAction *next;
    SourceRef position;
    void *payload;
    uint32_t extra;
    uint8_t access;
    uint8_t isVirtual;
    uint8_t kind;
};

// A dependent base; bases come first in an instance, so the action goes to
// the front of the list.
void CTemplClass_AddBaseAction(ClassTemplateRecord *templ, Type *base, uint8_t access, bool isVirtual);

// Reads a primary class template's declaration: the class key is current.
void CTemplClass_DeclareClassTemplate(TemplateParam *params, ClassType *enclosing, uint8_t key, bool friendDecl);
// Reads a partial specialisation's declaration: the class key is current.
void CTemplClass_DeclarePartialSpec(TemplateParam *params, ClassType *enclosing, uint8_t key);
// The instance of the template for the arguments, made when there is none.
TemplClassInst *CTemplClass_GetInstance(ClassType *classTemplate, TemplArg *args, TemplArg *written);
TemplClassInst *CTemplClass_NewInstance(ClassType *classTemplate, TemplArg *args, TemplArg *written);
// Records a member's definition (message 234 when there is one already).
TemplMemberDef *CTemplClass_AddMemberDefinition(ClassTemplateRecord *templ, Object *member, const TokenList *tokens);
// The class template owning a member class record (the record itself).
ClassTemplateRecord *CTemplClass_OwningTemplate(ClassType *tclass);

// Instantiates a class-template instance; true when the class is complete.
// Instantiation comes with the next step of the template support: until
// then an instance stays incomplete.
bool CTemplClass_Instantiate(ClassType *instance);

// The chain of all class templates of the compile.
extern ClassTemplateRecord *CTemplClass_Chain;
void CTemplClass_Reset();
