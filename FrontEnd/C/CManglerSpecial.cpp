// The decorated names of compiler-made objects: virtual-function tables,
// run-time type descriptors and this-adjusting thunks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CMangler", line); }

// One name under construction with its table of name fragments for
// back-references: at most ten, each a position in the text and the
// fragment's length without its '@'.
struct NameBuilder {
    std::string text;
    struct Fragment {
        size_t offset, length;
    };
    std::vector<Fragment> fragments;

    void encodeName(const char *name)
    {
        size_t length = std::strlen(name);
        if (name[0] == '?' && name[1] != '$') {
            text += std::strncmp(name, "?B", 2) == 0 ? std::string("?B") : std::string(name);
            return;
        }
        for (size_t i = 0; i < fragments.size(); ++i)
            if (fragments[i].length == length && text.compare(fragments[i].offset, length, name) == 0) {
                text += char('0' + i);
                return;
            }
        if (fragments.size() < 10)
            fragments.push_back({text.size(), length});
        if (std::strncmp(name, "@unnamed@", 9) == 0) {
            text += "~unnamed~";
            for (const char *p = name + 9; *p; ++p)
                text += *p == '@' ? '~' : *p;
        } else if (name[0] == '@') {
            text += '~';
            text += name + 1;
        } else {
            text += name;
        }
        text += '@';
    }

    // The names of the scope and of every named scope above it, innermost
    // first.
    void scopePath(ScopeRecord *scope)
    {
        for (; scope; scope = scope->parent)
            if (scope->name)
                encodeName(scope->name->text);
    }

    void classType(ClassType *c)
    {
        switch (c->mode) {
        case CLASS_MODE_STRUCT: text += 'U'; break;
        case CLASS_MODE_UNION: text += 'T'; break;
        case CLASS_MODE_CLASS: text += 'V'; break;
        case 3: text += 'W'; break;
        default: internal(__LINE__);
        }
        if (c->name && c->name->text[0] == '@')
            encodeName("__unnamed");
        else
            scopePath(c->members);
        text += '@';
    }
};

}  // namespace

NameNode *CMangler_VTableName(ClassType *tclass)
{
    NameBuilder b;
    b.text = "??_7";
    b.scopePath(tclass->members);
    b.text += "@6B@~";
    return NameTable_GetName(b.text.c_str());
}

NameNode *CMangler_TypeDescriptorName(Type *type, uint32_t)
{
    NameBuilder b;
    b.text = "??_R0";
    if (type->kind != TK_CLASS) {
        // stand-in: the descriptors of other types come with typeid.
        CParser_NotImplemented("type descriptors of types other than classes");
        b.text += "?A" + std::to_string(type->kind);
    } else {
        b.text += "?A";
        b.classType(static_cast<ClassType *>(type));
    }
    b.text += "@8~";
    return NameTable_GetName(b.text.c_str());
}

NameNode *CMangler_ThunkName(Object *function, int32_t adjustment, int32_t second, int32_t third)
{
    char head[64];
    if (second != 0 || third > 0)
        std::snprintf(head, sizeof head, "@%ld@%ld@%ld@", -long(adjustment), long(second), long(third));
    else
        std::snprintf(head, sizeof head, "@%ld@", -long(adjustment));
    std::string text = head;
    text += CMangler_GetLinkName(function)->text;
    return NameTable_GetName(text.c_str());
}
