// The decorated names of compiler-made objects: virtual-function tables,
// type descriptors, class-template instances, local statics with their
// guards, local strings, lookup keys and this-adjusting thunks.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {
// The guard names given in this file.
std::unordered_set<const NameNode *> gGuardNames;
}  // namespace

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CMangler", line); }

// Shared by both kinds of type descriptor, which differ only in `tail`. The encoders have one text
// under construction and BeginName empties it, so no other name may be half built when this is
// called.
NameNode *descriptorName(Type *type, uint32_t qual, const char *tail)
{
    CMangler_BeginName();
    CMangler_Text() = "??_R0";
    // The switch is global to the encoders. It is set here when mangling_mscompatible is off,
    // which gets a const or volatile at the top of the type written, and put back afterwards so
    // that later names do not inherit it.
    uint8_t saved = CMangler_EncodeTopQualifiers;
    CMangler_EncodeTopQualifiers = !copts.mangling_mscompatible;
    if (type->kind == TK_CLASS)
        CMangler_Text() += "?A";
    CMangler_EncodeType(type, qual, 0, false);
    CMangler_EncodeTopQualifiers = saved;
    CMangler_Text() += tail;
    return CMangler_Intern();
}

}  // namespace

NameNode *CMangler_VTableName(ClassType *tclass)
{
    CMangler_BeginName();
    CMangler_Text() = "??_7";
    CMangler_EncodeScopePath(tclass->members);
    CMangler_Text() += "@6B@~";
    return CMangler_Intern();
}

NameNode *CMangler_TypeDescriptorName(Type *type, uint32_t qual) { return descriptorName(type, qual, "@8~"); }

NameNode *CMangler_EHTypeDescriptorName(Type *type, uint32_t qual) { return descriptorName(type, qual, "@8"); }

void CMangler_MangleType(Type *type, uint32_t qual, bool append)
{
    // BeginName empties the text, so the part to keep is copied out first and put back. The
    // back-reference tables stay empty, so the appended type cannot refer back to a fragment in
    // the kept part.
    std::string kept = append ? CMangler_Text() : std::string();
    CMangler_BeginName();
    CMangler_Text() = kept;
    if (type->kind == TK_CLASS)
        CMangler_Text() += "?A";
    CMangler_EncodeType(type, qual, 0, false);
}

// `V<int>` gives "?$V@H". The tables start empty, so back-references within the arguments count
// from the template's own name.
NameNode *CMangler_TemplateInstanceName(NameNode *templateName, TemplArg *args)
{
    CMangler_BeginName();
    CMangler_Text() = "?$";
    CMangler_EncodeName(templateName->text);
    CMangler_EncodeTemplateArgs(args);
    return CMangler_Intern();
}

NameNode *CMangler_PathName(Object *function, ClassType *tclass)
{
    // The link name is copied before BeginName, because a name that is not cached yet is built in
    // the same text and would overwrite this one.
    std::string link = CMangler_GetLinkName(function)->text;
    CMangler_BeginName();
    CMangler_Text() = link + "@@";
    // A class whose name starts with '@' gets one fixed fragment in place of its path, so its
    // enclosing scopes do not appear in the key.
    if (tclass->name && tclass->name->text[0] == '@')
        CMangler_Text() += "__unnamed@";
    else
        CMangler_EncodeScopePath(tclass->members);
    CMangler_Text() += '@';
    return CMangler_Intern();
}

void CMangler_LocalObjectName(Object *local, Object *function, int32_t scopeIndex)
{
    if (local->datatype != DATA_KIND_DATA)
        internal(__LINE__);
    // Objects named by the function's template arguments get their names
    // first, so that none is built in the middle of this one.
    if (TemplArg *args = CMangler_InstanceArgs ? CMangler_InstanceArgs(function) : nullptr)
        for (TemplArg *a = args; a; a = a->next) {
            // Arguments of other kinds carry no expression to look at. Of the expressions, object
            // references and member functions need a link name, while integer constants and data
            // members need none.
            if (a->kind != 1)
                continue;
            if (!a->expr)
                internal(__LINE__);
            if (a->expr->type == EOBJREF) {
                CMangler_GetLinkName(a->expr->object);
            } else if (a->expr->type == EOBJACCESS) {
                // A member: a member function's name, a data member its
                // offset.
                void *entry = CTemplTool_MemberArgEntry(a->expr);
                if (entry && CScope_EntryKind(entry) == ENTRY_OBJECT)
                    CMangler_GetLinkName(static_cast<Object *>(entry));
            } else if (a->expr->type != EINTCONST) {
                internal(__LINE__);
            }
        }
    // The function's name shares the back-references of the whole name.
    CMangler_BeginName();
    CMangler_Text() = "?";
    CMangler_EncodeName(local->name->text);
    CMangler_Text() += '?';
    // Scope index 0 is encoded as the number 1, which is written "0", so `x` in the first scope of
    // `f` starts "?x@?0?" and goes on with the decorated name of `f`.
    CMangler_EncodeNumber(int64_t(scopeIndex) + 1);
    CMangler_Text() += '?';
    CMangler_EncodeObjectName(function);
    CMangler_Text() += "@4";
    CMangler_EncodeDataType(local);
    local->linkName = CMangler_Intern();
}

void CMangler_LocalStringName(Object *string, Object *function, int32_t index)
{
    if (string->datatype != DATA_KIND_DATA)
        internal(__LINE__);
    CMangler_BeginName();
    CMangler_Text() = "??_C?";
    CMangler_EncodeNumber(int64_t(index) + 1);
    CMangler_Text() += '?';
    CMangler_EncodeObjectName(function);
    CMangler_Text() += "@4";
    CMangler_EncodeDataType(string);
    string->linkName = CMangler_Intern();
}

void CMangler_GuardName(Object *guard, Object *guarded)
{
    if (!guard || guard->datatype != DATA_KIND_DATA || !guarded || guarded->datatype != DATA_KIND_DATA)
        internal(__LINE__);
    NameNode *name = CMangler_GetLinkName(guarded);
    if (!name)
        internal(__LINE__);
    std::string link = name->text;
    std::string text;
    if (link[0] != '?') {
        text = link + "$guard";
    } else {
        // "?x@?N?<function>@4<type>" becomes "??_B?N?<function>@5N"; a name
        // of another shape keeps all of it before "@5" and "0" after.
        std::string p = link, n = "0";
        size_t at = link.find('@', 1);
        if (at != std::string::npos && at + 1 < link.size() && link[at + 1] == '?') {
            size_t nStart = at + 2;
            size_t next = link.find('?', nStart);
            size_t tail = next == std::string::npos ? std::string::npos : link.rfind("@4");
            if (next != std::string::npos && tail != std::string::npos && tail > next) {
                p = link.substr(nStart, tail - nStart);
                n = next > nStart ? link.substr(nStart, next - nStart) : "0";
            }
        }
        text = "??_B?" + p + "@5" + n;
        // Statics of one scope would share the name, but each has a guard of
        // its own: a later one counts on from the scope's number.
        if (gGuardNames.count(NameTable_GetName(text.c_str())) && std::all_of(n.begin(), n.end(), ::isdigit)) {
            // If "...@50" is taken, k starts at 1 and the next guard gets "...@51". Each candidate
            // is looked up as a whole name, so numbers already given are passed over.
            for (long k = std::strtol(n.c_str(), nullptr, 10) + 1;; ++k) {
                text = "??_B?" + p + "@5" + std::to_string(k);
                if (!gGuardNames.count(NameTable_GetName(text.c_str())))
                    break;
            }
        }
    }
    NameNode *guardName = NameTable_GetName(text.c_str());
    guard->linkName = guardName;
    // Recorded for the next static of the scope. A decorated guard that is named twice would find
    // its own name here and move on to another number.
    gGuardNames.insert(guardName);
}

// Without this, the numbers of one file's guards would depend on the files compiled before it.
void CMangler_ResetGuardNames() { gGuardNames.clear(); }

NameNode *CMangler_ThunkName(Object *function, int32_t adjustment, int32_t second, int32_t third,
                             const int32_t *path, int pathCount)
{
    char head[64];
    // An adjustment of -4 alone gives "@4@"; with a second of 8 and a third of 0 it gives
    // "@4@8@0@". The function's link name follows.
    if (second != 0 || third > 0 || pathCount > 0)
        std::snprintf(head, sizeof head, "@%ld@%ld@%ld@", -long(adjustment), long(second), long(third));
    else
        std::snprintf(head, sizeof head, "@%ld@", -long(adjustment));
    std::string text = head;
    // Offsets 4 and 8 add "v4@v8@". The buffer can be reused because its first contents are
    // already copied into `text`.
    for (int i = 0; i < pathCount; ++i) {
        std::snprintf(head, sizeof head, "v%ld@", long(path[i]));
        text += head;
    }
    text += CMangler_GetLinkName(function)->text;
    return NameTable_GetName(text.c_str());
}
