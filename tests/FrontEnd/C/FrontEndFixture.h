// The parser's start-up around each test, with builders for the records
// that the declaration code will make: names, objects, classes with bases,
// namespaces and their using-directives.
#pragma once

#include <initializer_list>
#include <vector>

#include "BackEnd/Common/Coff/ObjGen.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "HostCapture.h"

class FrontEndTest : public CompilerMessagesTest {
protected:
    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        NameTable_Init();
        CParser_Init();
        // Data definitions go to the object of the file, as in a compile.
        ObjGen_Setup();
        ClearReports();
    }
    void TearDown() override
    {
        ObjGen_Cleanup();
        // The function-body module's unit state (its start-up queue) ends
        // with the file, as in a compile.
        CFunc_Cleanup();
        CScope_Cleanup();
        CParser_Runtime = {};
        CParser_GlobalNewEntry = CParser_GlobalArrayNewEntry = nullptr;
        CParser_GlobalDeleteEntry = CParser_GlobalArrayDeleteEntry = nullptr;
        CMangler_ConstructorName = CMangler_DestructorName = nullptr;
        CMangler_ArrayDestructorName = CMangler_VBaseDestructorName = CMangler_ScalarDeleteDestructorName = nullptr;
        CompilerMessagesTest::TearDown();
    }

    static NameNode *N(const char *text) { return NameTable_GetName(text); }

    // The message numbers reported since the last ClearReports.
    static std::vector<int> Numbers()
    {
        std::vector<int> out;
        for (const HostReport &r : Reports())
            out.push_back(r.code - kCErrorCodeBase);
        return out;
    }

    // Those above 0: the numbered messages of the front end itself.
    static std::vector<int> Messages()
    {
        std::vector<int> out;
        for (int n : Numbers())
            if (n > 0)
                out.push_back(n);
        return out;
    }

    template <typename T> static T *Alloc()
    {
        T *t = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
        Mem_Clear(t, sizeof(T));
        return t;
    }

    // A variable (data object) named `name` of type `type` in `scope`.
    static Object *Var(ScopeRecord *scope, const char *name, Type *type = &stsignedint)
    {
        Object *o = Alloc<Object>();
        o->otype = ENTRY_KIND_OBJECT;
        o->datatype = DATA_KIND_DATA;
        o->name = N(name);
        o->type = type;
        o->nspace = scope;
        CScope_AddObject(scope, o->name, o);
        return o;
    }

    static FunctionType *FuncType(std::initializer_list<Type *> params, Type *result = &stvoid)
    {
        FunctionType *f = Alloc<FunctionType>();
        f->kind = TK_FUNC;
        f->result = result;
        FunctionParam **tail = &f->args;
        for (Type *t : params) {
            FunctionParam *p = CDecl_NewFuncParam();
            p->type = t;
            *tail = p;
            tail = &p->next;
        }
        return f;
    }

    static Object *Func(ScopeRecord *scope, const char *name, Type *type)
    {
        Object *o = Alloc<Object>();
        o->otype = ENTRY_KIND_OBJECT;
        o->datatype = DATA_KIND_FUNCTION;
        o->name = N(name);
        o->type = type;
        o->nspace = scope;
        CScope_AddObject(scope, o->name, o);
        return o;
    }

    static ScopeRecord *Namespace(ScopeRecord *parent, const char *name)
    {
        ScopeRecord *s = CScope_NewHashedNamespace(N(name));
        s->parent = parent;
        NamespaceEntry *e = Alloc<NamespaceEntry>();
        e->kind = ENTRY_NAMESPACE;
        e->nspace = s;
        CScope_AddObject(parent, s->name, e);
        return s;
    }

    static void Using(ScopeRecord *in, ScopeRecord *nominated)
    {
        ScopeUsingNode *u = Alloc<ScopeUsingNode>();
        u->nspace = nominated;
        u->next = in->usingList;
        in->usingList = u;
    }

    // A class named `name` declared in `scope`, with its member scope, its
    // direct bases (offset, virtual) and, for its virtual bases, the offsets
    // they get in it.
    struct Base {
        ClassType *tclass;
        uint32_t offset;
        bool isVirtual;
    };
    struct VBase {
        ClassType *tclass;
        uint32_t offset;
    };
    static ClassType *Class(ScopeRecord *scope, const char *name, std::initializer_list<Base> bases = {},
                            std::initializer_list<VBase> vbases = {})
    {
        ClassType *c = Alloc<ClassType>();
        c->kind = TK_CLASS;
        c->size = 4;
        c->flags = CLASS_FLAGS_DEFINED;
        c->name = N(name);
        c->members = CScope_NewNamespace(c->name, true);
        c->members->ownerClass = c;
        c->members->parent = scope;
        BaseClassRecord **tail = &c->bases;
        for (const Base &b : bases) {
            BaseClassRecord *r = Alloc<BaseClassRecord>();
            r->base = b.tclass;
            r->offset = b.offset;
            r->isVirtual = b.isVirtual;
            *tail = r;
            tail = &r->next;
        }
        VirtualBaseRecord **vtail = &c->vbases;
        for (const VBase &v : vbases) {
            VirtualBaseRecord *r = Alloc<VirtualBaseRecord>();
            r->base = v.tclass;
            r->offset = v.offset;
            *vtail = r;
            vtail = &r->next;
        }
        if (scope)
            CScope_AddTypeName(scope, c->name, c);
        return c;
    }

    // The objects of a list, in order.
    static std::vector<void *> Entries(ScopeObjectList *list)
    {
        std::vector<void *> out;
        for (; list; list = list->next)
            out.push_back(list->object);
        return out;
    }
};
