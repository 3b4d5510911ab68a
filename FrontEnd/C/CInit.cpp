// Initialized declarations: file-scope data definitions, objects with static
// storage, the single door to object output for data, the C tentative
// definitions and the data deferred while a precompiled header is written.
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"

#include <cstring>
#include <unordered_set>

#include "BackEnd/Common/Coff/ObjGen.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

// Turns parsed initializers into object data, run-time code or both. CInit_InitializeStaticData
// and CInit_InitializeAutoObject follow the same path: references, then classes with constructors
// or destructors and arrays of them, then brace lists and single values. An InitCodeContext tells
// the code emitters which object is built, where statements go and whether they run at start-up,
// under a guard or in place. Finished bytes end in CInit_DeclareDataCore, which queues them while
// a precompiled header is being written and hands them to the object writer otherwise. The lists
// below are shared by all of this, so CInit_Init has to clear them before a unit starts.
void CInit_ResetPools();

namespace {
ENode *singleValue(Initializer *init);
bool constructClassObject(InitCodeContext *context, ClassType *tclass, Initializer *init);
bool constructClassArray(InitCodeContext *context, ClassType *tclass, Initializer *init);
bool hasCtorOrDtor(Type *type);
}  // namespace

namespace {

// One data definition held back while precompiling. It has its own copies of the bytes and of the
// relocation nodes, so the caller's buffers may go away after the call.
struct DeferredData {
    DeferredData *next;
    Object *object;
    const void *data;
    InitReloc *relocs;
    int32_t size;  // negative: read-only data
    // Taken from definingTentatives when the entry is queued; CInit_LoadHeaderData later puts such
    // an entry back on the tentative list instead of writing it in sequence.
    bool tentative;
    // How many header functions, and how many inline bodies, existed when the entry was queued.
    // CInit_EmitHeaderData compares both counts to put the data back in its place among the
    // functions.
    uint32_t functionsBefore;
    uint32_t bodiesBefore;
};

// A C object declared without an initializer, waiting for the end of the unit. Q_TENTATIVE on the
// object marks that it already has a node.
struct TentativeNode {
    TentativeNode *next;
    Object *object;
};

// Newest entry first, because entries are pushed at the head; CInit_HeaderData reverses it to
// recover definition order.
DeferredData *deferredList = nullptr;
// The unit's own objects are pushed at the head, while those loaded from a header are appended at
// the tail.
TentativeNode *tentativeList = nullptr;
// Set while the end of the unit defines the tentative objects.
bool definingTentatives = false;
// A loaded header's definitions not written yet, in definition order.
std::vector<CInitHeaderData> loadedData;
// Entries of loadedData below this index are done with: written, or passed over because they were
// claimed.
size_t loadedNext = 0;
// The loaded pooled blocks not written yet, by their place in loadedData.
std::unordered_map<const Object *, size_t> pendingPooled;
// Outlives loadedData: it is kept when the last loaded entry has been written, so
// CInit_IsClaimedHeaderData still answers correctly afterwards.
std::unordered_set<const Object *> claimedPooled;

// Writes one loaded definition by turning its relocation vector back into the linked list that
// CInit_DeclareDataCore takes.
void emitLoaded(const CInitHeaderData &h)
{
    InitReloc *relocs = nullptr;
    // Walking backwards while pushing at the head leaves the list in the vector's order: r2 is
    // pushed first, then r1 in front of it.
    for (auto it = h.relocs.rbegin(); it != h.relocs.rend(); ++it) {
        auto *r = static_cast<InitReloc *>(Mem_GlobalAlloc(sizeof(InitReloc)));
        *r = *it;
        r->next = relocs;
        relocs = r;
    }
    // Null data and a block of bytes are different requests, so an entry stored without bytes has
    // to be passed on as null.
    CInit_DeclareDataCore(h.object, h.hasData ? h.bytes.data() : nullptr, relocs, h.size, h.readOnly);
}

// Without a current compiler state the answer is false, and data goes straight to the object
// writer.
bool precompiling()
{
    CompilerRequestState *state = Compiler_CurrentState;
    return state && state->precompiling;
}

// A reference has no type kind of its own: it is a pointer type carrying Q_REFERENCE, so this test
// has to come before any handling of TK_POINTER.
bool isReference(const Type *type)
{
    return type->kind == TK_POINTER && (static_cast<const PointerType *>(type)->qual & Q_REFERENCE);
}

// An object can be defined without OBJECT_FLAGS_DEFINED: a folded constant may have only its value
// recorded so far, and an absolute object has an address instead of data.
bool alreadyDefined(const Object *object)
{
    return (object->flags & OBJECT_FLAGS_DEFINED) || (object->qual & Q_VALUE_KNOWN) ||
           object->datatype == DATA_KIND_ABSOLUTE;
}

// Passes over an initializer that is not used, so that parsing goes on
// after it.
void abandon(Initializer *init)
{
    // Only the token form still has its text ahead in the input; the other kinds are already
    // parsed into init->value.
    if (!init || init->kind != INIT_KIND_TOKENS)
        return;
    // The opening brace is already behind, so the closing one is met at depth 0. For the rest "1,
    // {2, 3}, 4}", the inner brace raises depth to 1, its partner lowers it to 0, and the last
    // brace ends the loop. Token code 0 ends it too, so an unclosed list cannot loop forever.
    int depth = 0;
    for (; CurTokenCode != 0; CParser_NextToken()) {
        if (CurTokenCode == '{')
            ++depth;
        else if (CurTokenCode == '}' && depth-- == 0)
            break;
    }
    if (CurTokenCode == '}')
        CParser_NextToken();
}

// Ends a brace initializer once its values are consumed. A parsed list must have no element left
// under the cursor; in token form the current token must be the closing brace, and anything else
// is reported and skipped so that parsing resumes behind the list.
void finishBraces(Initializer *init, InitCursor *cursor)
{
    if (init->kind == INIT_KIND_LIST) {
        if (cursor->element) {
            SourceRef saved;
            // Moves the message to the first surplus element, since the parser has already read
            // past the list; the saved position must be put back afterwards.
            CError_SetPosOverride(&cursor->element->position, &saved);
            CError_Error(48);
            CError_RestorePosOverride(&saved);
        }
    } else if (CurTokenCode == '}') {
        CParser_NextToken();
    } else {
        CError_Error(31);
        abandon(init);
    }
}

// True as well for a size of 0, where there is no byte to look at.
bool allZero(const uint8_t *data, int32_t size)
{
    for (int32_t i = 0; i < size; ++i)
        if (data[i])
            return false;
    return true;
}

// Defines the object at its type's full size with no bytes given, which is how this code asks for
// zeroed storage.
void defineZero(Object *object)
{
    CInit_DeclareDataCore(object, nullptr, nullptr, object->type->size,
                          copts.readonly_strings && CParser_IsReadOnlyType(object->type, object->qual));
}

// The image of a static object, its run-time parts and the registration of
// its destructor (when given), once for a local static.
// The run-time parts go after `insertAfter`, else at the end of the
// statements read so far.
void defineImage(Object *object, InitImage *image, bool localStatic, Statement *insertAfter,
                 Object *destructor = nullptr, ClassType *arrayElement = nullptr)
{
    const void *data = image->data;
    // An image of zeros is passed as null data unless explicit_zero_data asks for the bytes.
    // Relocations rule this out, because zero bytes under a relocation still stand for an address.
    // For example, an image with position 16, sixteen zero bytes and no relocations becomes null
    // data of size 16.
    if (data && !image->relocs && !copts.explicit_zero_data && allZero(image->data, image->position))
        data = nullptr;
    // Run-time parts store into the object after it is laid out, so an image that has any must
    // stay writable even when its type is const.
    bool readOnly = copts.readonly_strings && !image->dynamics && CParser_IsReadOnlyType(object->type, object->qual);
    CInit_DeclareDataCore(object, data, image->relocs, uint32_t(image->position), readOnly);
    if (image->dynamics || destructor || arrayElement) {
        // A local static runs its run-time parts once, on first passage (in C
        // only label addresses are such parts); any other object at start-up.
        InitCodeContext context{};
        context.object = object;
        context.insertPoint = insertAfter;
        context.mode = localStatic ? INIT_CODE_GUARDED : INIT_CODE_STARTUP;
        if (localStatic && image->dynamics && CInit_BuildsStaticParts(&context)) {
            // A part a statement; the class parts built are destroyed when a
            // later one throws.
            CInit_BeginStaticParts(&context);
            // Each part becomes its own statement, and its destructor is registered only after the
            // part's assignment, so a part that throws while being built is not itself destroyed.
            for (DynamicInit *d = image->dynamics; d; d = d->next) {
                CInit_EmitInitCode(&context, CInit_MakeDynamicAssign(nullptr, CExpr_NewObjRefNode(object, true),
                                                                     d->offset, d->type, d->value));
                if (d->type->kind == TK_CLASS)
                    if (Object *dtor = CClass_Destructor(static_cast<ClassType *>(d->type)))
                        CInit_RegisterStaticPart(&context, d->offset, dtor);
            }
            CInit_EndStaticParts(&context);
        } else {
            // Each assignment takes the code so far and returns the longer expression, so all
            // parts run in list order from one statement.
            ENode *code = nullptr;
            for (DynamicInit *d = image->dynamics; d; d = d->next)
                code = CInit_MakeDynamicAssign(code, CExpr_NewObjRefNode(object, true), d->offset, d->type, d->value);
            CInit_EmitInitCode(&context, code);
        }
        // Registered after the parts, so the destructor of the whole object is not in place until
        // the object is complete.
        if (destructor)
            CInit_EmitInitCode(&context, CInit_RegisterDestructor(&context, 0, destructor));
        if (arrayElement && !copts.no_static_dtors)
            CInit_EmitInitCode(&context, CInit_ArrayDestructorRegistration(&context, arrayElement, nullptr));
        // Closes the guard last, so that both the assignments and the destructor registrations
        // fall under it.
        if (localStatic)
            CInit_EndGuardedInit(&context);
    }
}

}  // namespace

// ---- entry points ----------------------------------------------------------------

void CInit_ParseDataDefinitionInit(Object *object)
{
    // Handles what follows a file-scope declarator: an absolute address after ':', an initializer,
    // or nothing. With nothing, C++ defines the object at once, while C queues it as tentative.
    if (CurTokenCode == ':') {
        if (alreadyDefined(object))
            CError_Error(230, object);
        CParser_NextToken();
        object->datatype = DATA_KIND_ABSOLUTE;
        CInt64 address = CExpr_ParseIntegralConstValue();
        // Only the low word of the address is kept; word2 holds it for an absolute object just as
        // it holds the low value word of a folded constant.
        object->word2 = address.lo;
        // An extern object returns here; any other goes on, and since it is now absolute, an
        // initializer after the address gets error 230 from the test below.
        if (object->sclass == SCLASS_EXTERN)
            return;
    }
    if (CurTokenCode == '=' || (copts.cplusplus && CurTokenCode == '(')) {
        if (alreadyDefined(object))
            CError_Error(230, object);
        Initializer *init = CInit_ParseInitializer(object->type, false);
        CInit_InitializeStaticData(object, init, nullptr, false);
        // A folded constant stays unmarked, because its data may still be due:
        // CInit_EmitConstObjectData does nothing once OBJECT_FLAGS_DEFINED is set.
        if (!(object->qual & Q_VALUE_KNOWN))
            object->flags |= OBJECT_FLAGS_DEFINED;
        return;
    }
    // Without an initializer, extern merely declares the object, and an absolute object needs no
    // storage.
    if (object->sclass == SCLASS_EXTERN || object->datatype == DATA_KIND_ABSOLUTE)
        return;
    // C++ has no tentative definitions, so the object is zeroed or constructed here.
    if (copts.cplusplus) {
        CInit_InitializeStaticData(object, nullptr, nullptr, false);
        return;
    }
    // A size of 0 can mean an incomplete type, so the check runs just for that case and a failing
    // type is not queued.
    if (!object->type->size && !CDecl_CheckCompleteType(object->type))
        return;
    // Repeated declarations such as "int x; int x;" share one node; without this test the object
    // would be listed twice.
    if (!(object->qual & Q_TENTATIVE)) {
        auto *node = static_cast<TentativeNode *>(Mem_GlobalAlloc(sizeof(TentativeNode)));
        *node = TentativeNode{tentativeList, object};
        tentativeList = node;
        object->qual |= Q_TENTATIVE;
    }
}

// Initializes an object with static storage. A null init means none was written. insertAfter
// places run-time code, and localStatic makes that code run once on first passage instead of at
// start-up. Each branch that returns early must leave the token stream behind the initializer.
void CInit_InitializeStaticData(Object *object, Initializer *init, Statement *insertAfter, bool localStatic)
{
    Type *type = object->type;
    CMangler_NoteMemberPointerSize(type);
    if (!init && object->sclass != SCLASS_EXTERN && isReference(type))
        CError_Error(125);
    // The unread tokens of a brace list have to be skipped before returning, or the parser would
    // continue in the middle of the list.
    if (object->sclass == SCLASS_REGISTER) {
        CError_Error(75);
        abandon(init);
        return;
    }
    InitCodeContext context{};
    context.object = object;
    context.insertPoint = insertAfter;
    context.mode = localStatic ? INIT_CODE_GUARDED : INIT_CODE_STARTUP;
    if (isReference(type)) {
        if (init)
            if (ENode *value = singleValue(init))
                CInit_EmitInitCode(&context, CInit_InitReference(&context, value));
        // A local static reference is bound once, on first passage.
        CInit_EndGuardedInit(&context);
        // The storage is declared after the binding code, and only if nothing in between has
        // already defined the object; the two constructor paths below test the same flag.
        if (!(object->flags & OBJECT_FLAGS_DEFINED))
            CInit_DeclareDataCore(object, nullptr, nullptr, type->size, false);
        return;
    }
    // The cast is valid because hasCtorOrDtor is false for anything but a class. A false result
    // from constructClassObject means an aggregate's brace list that is still unread, which goes
    // on to the image code below.
    if (hasCtorOrDtor(type) && constructClassObject(&context, static_cast<ClassType *>(type), init)) {
        CInit_EndGuardedInit(&context);
        if (!(object->flags & OBJECT_FLAGS_DEFINED))
            CInit_DeclareDataCore(object, nullptr, nullptr, type->size, false);
        return;
    }
    if (type->kind == TK_ARRAY) {
        // Strips every dimension, so T a[2][3] is tested by its class T and not by the inner array
        // type.
        Type *element = type;
        while (element->kind == TK_ARRAY)
            element = static_cast<ArrayType *>(element)->element;
        if (hasCtorOrDtor(element) && constructClassArray(&context, static_cast<ClassType *>(element), init)) {
            CInit_EndGuardedInit(&context);
            if (!(object->flags & OBJECT_FLAGS_DEFINED))
                CInit_DeclareDataCore(object, nullptr, nullptr, type->size, false);
            return;
        }
    }
    if (!init) {
        defineZero(object);
        return;
    }
    InitImage image;
    ENode *value = nullptr;
    switch (init->kind) {
    case INIT_KIND_ARGS: {
        auto *list = static_cast<ENodeList *>(init->value);
        // The parenthesized form needs exactly one value here: "int x(5)" passes, while an empty
        // list or a second argument is an error.
        if (!list || list->next) {
            CError_Error(75);
            return;
        }
        value = list->node;
        break;
    }
    case INIT_KIND_LIST:
    case INIT_KIND_TOKENS: {
        InitCursor cursor{};
        cursor.listMode = init->kind == INIT_KIND_LIST;
        cursor.element = cursor.listMode ? static_cast<InitElement *>(init->value) : nullptr;
        CInit_BuildImage(&image, &cursor, type, object->qual, copts.cplusplus);
        // Runs before the abandoned test, so the closing brace is consumed even when no usable
        // image came out.
        finishBraces(init, &cursor);
        if (image.abandoned)
            return;
        // Temporaries bound to reference members live as long as they do.
        for (DynamicInit *d = image.dynamics; d; d = d->next)
            if (isReference(d->type))
                CInit_KeepTemporaries(&context, d->value);
        // A brace-initialized aggregate with a destructor: its image, then
        // the registration of its destructor.
        Object *destructor =
            type->kind == TK_CLASS && hasCtorOrDtor(type) ? CClass_Destructor(static_cast<ClassType *>(type)) : nullptr;
        // An array of aggregates with destructors is destroyed whole.
        ClassType *arrayElement = nullptr;
        // Finds the class under all dimensions. The destructor above covers a single class object
        // and arrayElement covers an array, so at most one of the two is set.
        if (type->kind == TK_ARRAY) {
            Type *element = type;
            while (element->kind == TK_ARRAY)
                element = static_cast<ArrayType *>(element)->element;
            if (element->kind == TK_CLASS && CClass_Destructor(static_cast<ClassType *>(element)))
                arrayElement = static_cast<ClassType *>(element);
        }
        defineImage(object, &image, localStatic, insertAfter, destructor, arrayElement);
        return;
    }
    case INIT_KIND_EXPR: value = static_cast<ENode *>(init->value); break;
    default: CError_Internal("FrontEnd/C/CInit", __LINE__);
    }

    // A const scalar with a constant value needs no image: "const int n = 5;" ends here with its
    // value recorded in the object.
    if (CInit_FoldConstScalar(object, value))
        return;
    CInit_InitImage(&image, type, object->qual);
    image.dynamicAllowed = copts.cplusplus;
    if (image.abandoned)
        return;
    switch (type->kind) {
    case TK_ARRAY: CInit_StringToCharArray(&image, CExpr_DecayAndFoldConstObject(value), type); break;
    case TK_STRUCT:
    case TK_CLASS: {
        ENode *v = CExpr_DecayAndFoldConstObject(value);
        // Types are compared by identity. A struct must match exactly, while a class may still be
        // reached through an implicit conversion.
        if (v->rtype != type) {
            if (type->kind != TK_CLASS || !CConv_CanImplicitlyConvert(v, type, object->qual)) {
                CError_Error(75);
                return;
            }
            v = CConv_ImplicitConvert(v, type, object->qual, true);
        }
        image.position = 0;
        // A compound literal already has its bytes, so they go into the image and need no start-up
        // code.
        if (v->type == ECOMPOUNDLITERAL) {
            CInit_CopyLiteralBytes(&image, v);
        } else {
            // Copied in by the start-up code (or a local static's first
            // passage); the image stays zero.
            CInit_AddDynamic(&image, type, v);
            // No part was recorded, so there is nothing to define the object with, and it is left
            // undefined.
            if (!image.dynamics)
                return;
        }
        image.position = int32_t(type->size);
        break;
    }
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_MEMBERPOINTER:
    case TK_POINTER: {
        // The scalar is stored as an element of a one-value list.
        InitElement element{};
        // Wrapping the value lets scalars share CInit_InitElement with brace lists. Element and
        // cursor live on the stack, which is enough because they are used just for this call.
        element.value = value;
        InitCursor cursor{};
        cursor.listMode = 1;
        cursor.element = &element;
        CInit_InitElement(&image, &cursor, type, object->qual);
        break;
    }
    default: CError_Error(75); return;
    }
    // The image can be longer than the type by extraSize; the sum is the size that gets declared.
    image.position = int32_t(type->size) + image.extraSize;
    // An object of no size is rejected, except under the gcc extensions.
    if (image.position == 0 && !copts.gcc_extensions) {
        CError_Error(75);
        return;
    }
    defineImage(object, &image, localStatic, insertAfter);
}

namespace {

// The one value of a scalar's or a reference's initializer; null (after a
// message) when there is none.
ENode *singleValue(Initializer *init)
{
    switch (init->kind) {
    case INIT_KIND_EXPR: return static_cast<ENode *>(init->value);
    case INIT_KIND_ARGS: {
        auto *list = static_cast<ENodeList *>(init->value);
        if (!list)
            CError_Internal("FrontEnd/C/CInit", __LINE__);
        // Surplus arguments are reported, but the first value is still returned so that the caller
        // can go on.
        if (list->next)
            CError_Error(48);
        return list->node;
    }
    case INIT_KIND_LIST: {
        auto *element = static_cast<InitElement *>(init->value);
        // Accepts exactly one plain value in braces, such as {5}. The forms {}, {1, 2}, {{5}} and
        // {.x = 5} fail one of these tests and are reported.
        if (element && !element->next && element->value && !element->nested && !element->designator)
            return element->value;
        CError_Error(75);
        return nullptr;
    }
    case INIT_KIND_TOKENS:
        CError_Error(75);
        abandon(init);
        return nullptr;
    default: CError_Internal("FrontEnd/C/CInit", __LINE__);
    }
}

// Answers false for every non-class type, which is what lets callers cast to ClassType right after
// a true result. A class with only a destructor counts too, since it must still be registered for
// destruction.
bool hasCtorOrDtor(Type *type)
{
    if (type->kind != TK_CLASS)
        return false;
    auto *c = static_cast<ClassType *>(type);
    return CClass_Constructor(c) || CClass_Destructor(c);
}

// A class object with a constructor or destructor; false for the brace
// list of an aggregate class, which the caller initializes as one.
bool constructClassObject(InitCodeContext *context, ClassType *tclass, Initializer *init)
{
    // True means the initializer has been dealt with, even if only by an error message, and the
    // caller must stop.
    if (!init) {
        CInit_ConstructClassObject(context, 0, tclass, nullptr, true);
        return true;
    }
    switch (init->kind) {
    case INIT_KIND_ARGS:
        CInit_ConstructClassObject(context, 0, tclass, static_cast<ENodeList *>(init->value), true);
        return true;
    case INIT_KIND_EXPR:
        // The last argument separates the forms: it is true for "T x;" and "T x(a);" and false
        // here for "T x = a;".
        CInit_ConstructClassObject(context, 0, tclass, CExpr_NewENodeList(static_cast<ENode *>(init->value)), false);
        return true;
    case INIT_KIND_LIST:
    case INIT_KIND_TOKENS:
        // Returns before reading a token or a list element, so the caller can start on the brace
        // list from its beginning.
        if (CClass_IsAggregateClass(tclass))
            return false;
        CError_Error(75);
        abandon(init);
        return true;
    default: CError_Internal("FrontEnd/C/CInit", __LINE__);
    }
}

// Once every element of a local array of class objects is built, one
// action destroys them all in place of the elements' own.
void destroyWholeArray(Object *object, ClassType *element)
{
    Object *dtor = CClass_Destructor(element);
    // Also keeps an element size of 0 away from the division below.
    if (!dtor || !element->size)
        return;
    // The count comes from the whole size, so all dimensions are flattened: with a 4-byte T, T
    // a[2][3] gives 24 / 4 = 6 elements.
    CExcept_RegisterLocalArray(object, dtor, int32_t(object->type->size / element->size), int32_t(element->size));
    // An action chain takes effect through a statement that carries it, so an expression of
    // constant zero is added just to hold the new chain.
    if (Statement *s = CFunc_AppendStatement(ST_EXPRESSION)) {
        s->expr = CExpr_NewIntZero();
        s->actions = CExcept_CurrentActions;
    }
}

// The temporaries the elements' initializers made live until the whole
// list is done; then they go, newest first, each while those before it
// are still destroyed when its destructor throws.
void destroyKept(InitCodeContext *context)
{
    // Registers all temporaries before any is destroyed. The cast is unchecked, so each entry in
    // kept must have a class type.
    for (Object *kept : context->kept)
        CExcept_RegisterLocalPart(kept, 0, CClass_Destructor(static_cast<ClassType *>(kept->type)));
    for (auto it = context->kept.rbegin(); it != context->kept.rend(); ++it) {
        // The action of the temporary about to go is removed first, so that it is not destroyed
        // twice. With A and B kept, B's destructor call carries a chain that still includes A, and
        // A's call carries the chain as it was before either was registered.
        CExcept_CurrentActions = CExcept_CurrentActions->next;
        ENode *address = CExpr_NewObjRefNode(*it, true);
        address->rtype = CDecl_NewPointerType((*it)->type);
        ENode *call = CABI_MakeDestructorCall(CClass_Destructor(static_cast<ClassType *>((*it)->type)), address,
                                              DTOR_VARIANT_COMPLETE, true, false);
        if (Statement *s = CInit_EmitInitCode(context, call))
            s->actions = CExcept_CurrentActions;
    }
    // Emptied so that a later call with the same context cannot destroy them again.
    context->kept.clear();
}

// An array of class objects; false for the brace list of an array of an
// aggregate class, which the caller initializes as any aggregate.
bool constructClassArray(InitCodeContext *context, ClassType *tclass, Initializer *init)
{
    // As in constructClassObject, true tells the caller to stop, errors included, and false leaves
    // the brace list untouched for the aggregate code.
    if (!init) {
        CInit_ConstructClassArray(context, tclass);
        return true;
    }
    switch (init->kind) {
    case INIT_KIND_EXPR:
    case INIT_KIND_ARGS: CError_ErrorNoTrap(75); return true;
    case INIT_KIND_LIST:
    case INIT_KIND_TOKENS:
        if (CClass_IsAggregateClass(tclass))
            return false;
        {
            InitCursor cursor{};
            cursor.listMode = init->kind == INIT_KIND_LIST;
            cursor.element = cursor.listMode ? static_cast<InitElement *>(init->value) : nullptr;
            // Remembers the action chain so that the actions added for single elements can be
            // dropped once the array is complete.
            EHActionRecord *before = CExcept_CurrentActions;
            // The elements' temporaries last until the whole list is done:
            // in a function body they are kept in locals; elsewhere the
            // list becomes one expression. A local static's elements built
            // so far are destroyed when a later one throws, and the whole
            // array is destroyed at exit once built.
            const bool staticParts = CInit_BuildsStaticParts(context) && !context->insertPoint;
            if (staticParts)
                CInit_BeginStaticParts(context);
            // The two settings exclude each other: statements with kept temporaries for automatic
            // arrays and for static parts, one gathered expression for the rest.
            context->keepPartTemporaries = context->mode == INIT_CODE_AUTO || staticParts;
            context->gathering = context->mode != INIT_CODE_AUTO && !staticParts;
            CInit_InitClassArrayFromList(context, 0, &cursor, context->object->type, context->object->qual, false);
            context->keepPartTemporaries = false;
            if (context->gathering) {
                // Gathering must be off before the result is emitted, because CInit_EmitInitCode
                // is now to write a statement and not to collect more code.
                context->gathering = false;
                CInit_EmitInitCode(context, context->gathered);
                context->gathered = nullptr;
            }
            finishBraces(init, &cursor);
            if (context->mode == INIT_CODE_AUTO) {
                // The order matters: the element actions go, one action for the whole array takes
                // their place, and only then are the temporaries destroyed. If one of their
                // destructors throws, the array is already covered.
                CExcept_CurrentActions = before;
                destroyWholeArray(context->object, tclass);
                destroyKept(context);
            } else if (staticParts) {
                // The per-element cover ends before the array as a whole is registered for
                // destruction at exit, and the temporaries go after that.
                CInit_EndStaticParts(context);
                if (!copts.no_static_dtors)
                    CInit_EmitInitCode(context, CInit_ArrayDestructorRegistration(context, tclass, nullptr));
                destroyKept(context);
            }
            return true;
        }
    default: CError_Internal("FrontEnd/C/CInit", __LINE__);
    }
}

// Builds the assignment that initializes a scalar or copies a whole object. Null means the value
// was folded into the object and no code is needed.
ENode *assignValue(Object *object, ENode *value)
{
    if (CInit_FoldConstScalar(object, value))
        return nullptr;
    ENode *converted = CConv_ImplicitConvert(value, object->type, object->qual & (Q_CONST | Q_VOLATILE), true);
    ENode *e = CExpr_NewDiadicNode(CExpr_NewObjectLValue(object), converted, EASS);
    e->rtype = object->type;
    return e;
}

// Initializes an automatic aggregate by building the same kind of image as for static data and
// turning it into code. With parts given, class parts can be emitted as statements of their own
// through that context. Null is returned when the image was abandoned.
ENode *aggregateCode(Object *object, Initializer *init, InitCodeContext *parts = nullptr)
{
    InitImage image;
    InitCursor cursor{};
    cursor.listMode = init->kind == INIT_KIND_LIST;
    cursor.element = cursor.listMode ? static_cast<InitElement *>(init->value) : nullptr;
    // Automatic objects may have run-time values in C too, under the gcc extensions or c9x, which
    // the static path does not allow for.
    CInit_BuildImage(&image, &cursor, object->type, object->qual, copts.cplusplus || copts.gcc_extensions || copts.c9x);
    finishBraces(init, &cursor);
    if (image.abandoned)
        return nullptr;
    return CInit_ImageToCode(&image, object, object->type, object->qual, false, parts);
}

// The automatic counterpart of the TK_ARRAY case in CInit_InitializeStaticData, with the same size
// rule; the image becomes code and not data.
ENode *stringCode(Object *object, ENode *value)
{
    Type *type = object->type;
    InitImage image;
    CInit_InitImage(&image, type, object->qual);
    if (image.abandoned)
        return nullptr;
    CInit_StringToCharArray(&image, CExpr_DecayAndFoldConstObject(value), type);
    image.position = int32_t(type->size) + image.extraSize;
    if (image.position == 0 && !copts.gcc_extensions) {
        CError_Error(75);
        return nullptr;
    }
    return CInit_ImageToCode(&image, object, type, object->qual, false);
}

}  // namespace

// Initializes an automatic object by emitting code at insertAfter. Simple types produce one
// expression in code, emitted near the end; class objects and arrays of them can emit their own
// statements and return early. Afterwards the exception action chain is left covering the finished
// object, so that it is destroyed when later code throws or the scope ends.
void CInit_InitializeAutoObject(Object *object, Initializer *init, Statement *insertAfter, bool keepTemporary)
{
    InitCodeContext context{};
    context.object = object;
    context.insertPoint = insertAfter;
    context.mode = INIT_CODE_AUTO;
    context.keepTemporary = keepTemporary;
    Type *type = object->type;
    if (!init && object->sclass != SCLASS_EXTERN && isReference(type))
        CError_Error(125);
    if (isReference(type)) {
        ENode *value = init ? singleValue(init) : nullptr;
        if (value)
            CInit_EmitInitCode(&context, CInit_InitReference(&context, value));
        // The pending-local actions that would now name the temporary are
        // kept by the exception support, which keeps no action chains yet.
        return;
    }
    ENode *code = nullptr;
    Object *destructor = nullptr;
    // A brace-initialized aggregate built of class objects: its parts are
    // built a statement at a time, and those built are destroyed when a
    // later one throws; then one action destroys the whole.
    ClassType *wholeArray = nullptr;
    // Taken before any part is built; restoring it later removes the actions that cover a
    // half-built aggregate.
    EHActionRecord *before = CExcept_CurrentActions;
    bool parted = false;
    switch (type->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_MEMBERPOINTER:
    case TK_POINTER:
        // Without an initializer code stays null and nothing is stored. A folded const scalar ends
        // the same way.
        if (init)
            if (ENode *value = singleValue(init))
                code = assignValue(object, value);
        break;
    case TK_CLASS:
        if (hasCtorOrDtor(type)) {
            if (constructClassObject(&context, static_cast<ClassType *>(type), init))
                return;
            // A brace-initialized aggregate is destroyed once its members
            // are in place.
            destructor = CClass_Destructor(static_cast<ClassType *>(type));
        }
        [[fallthrough]];
    case TK_STRUCT:
        if (!init)
            break;
        if (init->kind == INIT_KIND_LIST || init->kind == INIT_KIND_TOKENS) {
            // Part-by-part building depends on C++ alone; a C aggregate becomes a single
            // expression.
            parted = copts.cplusplus;
            code = aggregateCode(object, init, parted ? &context : nullptr);
        } else if (ENode *value = singleValue(init)) {
            code = assignValue(object, value);
        }
        break;
    case TK_ARRAY: {
        Type *element = type;
        while (element->kind == TK_ARRAY)
            element = static_cast<ArrayType *>(element)->element;
        if (hasCtorOrDtor(element) && constructClassArray(&context, static_cast<ClassType *>(element), init))
            return;
        if (!init)
            break;
        // Reached only when constructClassArray declined, so the elements are aggregates, and the
        // array gets one destroying action after its parts.
        if (hasCtorOrDtor(element))
            wholeArray = static_cast<ClassType *>(element);
        switch (init->kind) {
        // A plain expression can initialize an array just as a string, as in char s[] = "abc".
        case INIT_KIND_EXPR: code = stringCode(object, static_cast<ENode *>(init->value)); break;
        case INIT_KIND_LIST:
        case INIT_KIND_TOKENS:
            parted = copts.cplusplus;
            code = aggregateCode(object, init, parted ? &context : nullptr);
            break;
        default: CError_Error(75); break;
        }
        break;
    }
    // None of these kinds can be initialized as an object; the tokens are skipped so that parsing
    // can go on.
    case TK_VOID:
    case TK_FUNC:
    case TK_BITFIELD:
    case TK_LABEL:
    case TK_TEMPLDEP:
    case TK_TEMPLDEP_EXPR:
        CError_Error(75);
        abandon(init);
        return;
    default:
        // A kind past the last known one is an internal error; what remains is treated as a
        // scalar.
        if (type->kind > TK_TEMPLDEP_EXPR)
            CError_Internal("FrontEnd/C/CInit", __LINE__);
        // The template form of kind 13 is a scalar.
        if (init)
            if (ENode *value = singleValue(init))
                code = assignValue(object, value);
        break;
    }
    CInit_EmitInitCode(&context, code);
    if (parted) {
        // The parts are complete, so their separate actions are dropped. Temporaries are
        // registered before the object, which puts the object nearer the head of the chain and so
        // has it destroyed first.
        CExcept_CurrentActions = before;
        // The temporaries reference members were bound to go with the
        // object, after it.
        for (Object *kept : context.kept)
            CExcept_RegisterLocal(kept, 0, CClass_Destructor(static_cast<ClassType *>(kept->type)));
        // The zero expression exists to carry the chain, so it is left out when no temporary was
        // kept.
        if (!context.kept.empty())
            if (Statement *s = CInit_EmitInitCode(&context, CExpr_NewIntZero()))
                s->actions = CExcept_CurrentActions;
        if (wholeArray)
            destroyWholeArray(object, wholeArray);
    }
    // Set just for a brace-initialized aggregate class; one with constructors has returned
    // earlier.
    if (destructor) {
        CExcept_RegisterLocal(object, 0, destructor);
        if (Statement *s = CInit_EmitInitCode(&context, CExpr_NewIntZero()))
            s->actions = CExcept_CurrentActions;
    }
}

// ---- const scalars -------------------------------------------------------------------

bool CInit_FoldConstScalar(Object *object, ENode *value)
{
    // True means the object is finished and the caller must emit nothing; false leaves it
    // unchanged for ordinary initialization. A volatile object has to be read from memory, so its
    // value is not recorded.
    if (!CParser_IsConstObject(object) || CParser_IsVolatileObject(object))
        return false;
    value = CExpr_DecayAndFoldConstObject(value);
    Type *type = object->type;
    CInt64 known{};
    switch (type->kind) {
    case TK_INT:
    case TK_ENUM: {
        if (value->type != EINTCONST || !value->rtype ||
            (value->rtype->kind != TK_INT && value->rtype->kind != TK_ENUM))
            return false;
        // The recorded value must be that of the object's type and not the initializer's, so the
        // conversion comes first; if its result is not a constant, folding is given up.
        ENode *v = CConv_ImplicitConvert(value, type, 0, true);
        if (v->type != EINTCONST)
            return false;
        known = v->intval;
        break;
    }
    case TK_POINTER: {
        ENode *v = value;
        // Looks through casts, so that a constant pointer such as (char *)0x1000 is found. An
        // address of an object is no EINTCONST and is left to the image code.
        while (v->type == ETYPCON && v->left)
            v = v->left;
        if (v->type != EINTCONST)
            return false;
        known = v->intval;
        break;
    }
    case TK_FLOAT: {
        // An integer constant is not accepted here, so "const double d = 1;" folds only if the
        // value has already become an EFLOATCONST.
        if (value->type != EFLOATCONST)
            return false;
        // The value words hold the bits of the double, low word first.
        double d = CMach_CalcFloatConvert(type, value->floatval);
        // For 1.0 the bits are 0x3FF0000000000000, giving word2 = 0 and word3 = 0x3FF00000.
        // CInit_KnownFloatValue puts them together in the same order.
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        known.lo = uint32_t(bits);
        known.hi = int32_t(uint32_t(bits >> 32));
        break;
    }
    default: return false;
    }
    // From here on the object is known by value: word2 holds the low word and word3 the high one,
    // for integers, pointers and floats alike.
    object->word2 = known.lo;
    object->word3 = uint32_t(known.hi);
    object->qual |= Q_VALUE_KNOWN;
    if (object->datatype == DATA_KIND_LOCAL) {
        // A local constant needs no slot: it becomes a file-level static
        // whose data is made only when something takes it from memory.
        object->sclass = SCLASS_STATIC;
        object->datatype = DATA_KIND_DATA;
        object->nspace = CScope_GlobalNamespace;
        CFunc_MakeStaticLocalGlobal(object);
        return true;
    }
    // Data is made now if other units could name the object or something already refers to it; an
    // unreferenced static waits until it is used.
    if (object->sclass != SCLASS_STATIC || (object->flags & OBJECT_FLAGS_REFERENCED))
        CInit_EmitConstObjectData(object);
    return true;
}

// Reverses the packing in CInit_FoldConstScalar. It is meaningful only for a float object with
// Q_VALUE_KNOWN, since the same words hold integers and addresses for other objects.
double CInit_KnownFloatValue(const Object *object)
{
    uint64_t bits = uint64_t(object->word3) << 32 | object->word2;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Writes the bytes of a folded constant from its recorded words. It may be called repeatedly for
// one object, and later calls do nothing.
void CInit_EmitConstObjectData(Object *object)
{
    if (object->flags & OBJECT_FLAGS_DEFINED)
        return;
    // While precompiling, definitions are queued without setting OBJECT_FLAGS_DEFINED, so the
    // queue itself must be searched to avoid a second entry.
    if (precompiling())
        for (DeferredData *d = deferredList; d; d = d->next)
            if (d->object == object)
                return;
    Type *type = object->type;
    // type->size bytes are read from this buffer, so a scalar that reaches this point may take at
    // most 8.
    uint8_t bytes[8] = {};
    CInt64 value{object->word2, int32_t(object->word3)};
    switch (type->kind) {
    case TK_INT: CMach_InitIntMem(type, value, bytes); break;
    case TK_ENUM: {
        Type *u = static_cast<EnumType *>(type)->underlying;
        // An enum with no underlying type recorded is written as a signed int.
        CMach_InitIntMem(u ? u : &stsignedint, value, bytes);
        break;
    }
    case TK_POINTER: CMach_InitIntMem(&stunsignedlong, value, bytes); break;
    case TK_FLOAT: CMach_InitFloatMem(type, CInit_KnownFloatValue(object), bytes); break;
    default: CError_Internal("FrontEnd/C/CInit", __LINE__);
    }
    CInit_DeclareDataCore(object, bytes, nullptr, type->size,
                          copts.readonly_strings && CParser_IsReadOnlyType(type, object->qual));
}

// ---- data definition ------------------------------------------------------------------

InitReloc *CInit_CopyRelocList(const InitReloc *list)
{
    // The tail pointer keeps the order, and an empty list gives null. The nodes are new, but the
    // targets are the same objects.
    InitReloc *head = nullptr, **tail = &head;
    for (; list; list = list->next) {
        auto *copy = static_cast<InitReloc *>(Mem_GlobalAlloc(sizeof(InitReloc)));
        *copy = *list;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

// Every definition made here passes through this function. Null data asks for size bytes of zeroed
// storage. While precompiling it only queues a copy; otherwise it marks the object defined, pulls
// in what the data points at and calls the object writer.
void CInit_DeclareDataCore(Object *object, const void *data, InitReloc *relocs, uint32_t size, bool readOnly)
{
    if (precompiling()) {
        // A header may be used by several units, so an ordinary external definition in it is
        // reported; statics, selectany and weak objects, and const objects under cpp_extensions
        // pass.
        if (object->sclass != SCLASS_STATIC && !(object->qual & (Q_SELECTANY | Q_WEAK)) &&
            !(CParser_IsConstObject(object) && copts.cpp_extensions))
            CError_Error(81);
        auto *d = static_cast<DeferredData *>(Mem_GlobalAlloc(sizeof(DeferredData)));
        void *copy = nullptr;
        if (data) {
            // At least one byte is allocated, so that data of size 0 stays distinct from null
            // data.
            copy = Mem_GlobalAlloc(size ? size : 1);
            std::memcpy(copy, data, size);
        }
        size_t functions = 0;
        CInline_HeaderFunctions(&functions);
        *d = DeferredData{deferredList,
                          object,
                          copy,
                          CInit_CopyRelocList(relocs),
                          copts.readonly_strings && readOnly ? -int32_t(size) : int32_t(size),
                          definingTentatives,
                          uint32_t(functions),
                          CInline_BodiesDefined()};
        deferredList = d;
        // The queued data is not written yet, but its targets must already count as referenced, so
        // that a folded constant among them does not go without data.
        for (InitReloc *r = relocs; r; r = r->next)
            r->target->flags |= OBJECT_FLAGS_REFERENCED;
        object->flags |= OBJECT_FLAGS_REFERENCED;
        return;
    }
    // Set before the targets are visited, so data that points back at its own object finds it
    // already defined. It is set after errors as well, when nothing is written, so later callers
    // still treat the object as done.
    object->flags |= OBJECT_FLAGS_DEFINED;
    if (CError_AnyErrors)
        return;
    // Every object the data points at is referenced: a static constant
    // whose value was kept gets its data now, an inline function whose
    // address the data holds is generated.
    for (InitReloc *r = relocs; r; r = r->next) {
        r->target->flags |= OBJECT_FLAGS_REFERENCED;
        CInline_MarkObjectUsed(r->target);
    }
    ObjGenDataReloc *list = nullptr, **tail = &list;
    // The object writer has its own relocation node, whose fields stand in a different order from
    // InitReloc; the sequence of entries is kept.
    for (InitReloc *r = relocs; r; r = r->next) {
        auto *g = static_cast<ObjGenDataReloc *>(Mem_GlobalAlloc(sizeof(ObjGenDataReloc)));
        *g = ObjGenDataReloc{nullptr, r->offset, r->target, r->addend};
        *tail = g;
        tail = &g->next;
    }
    // The qualifiers are put back after the write, so whatever the writer does to them does not
    // reach later users of the object.
    uint32_t qual = object->qual;
    if (readOnly)
        ObjGen_WriteConstData(object, data, list, size);
    else
        ObjGen_WriteDataObject(object, data, list, size);
    object->qual = qual;
}

void CInit_DeclareData(Object *object, const void *data, InitReloc *relocs, uint32_t size)
{
    CInit_DeclareDataCore(object, data, relocs, size, false);
}

void CInit_DeclareReadOnlyData(Object *object, const void *data, InitReloc *relocs, uint32_t size)
{
    CInit_DeclareDataCore(object, data, relocs, size, true);
}

// Drops all state of the previous unit. The list nodes come from the global pool and are not freed
// one by one.
void CInit_Init()
{
    deferredList = nullptr;
    tentativeList = nullptr;
    definingTentatives = false;
    loadedData.clear();
    loadedNext = 0;
    pendingPooled.clear();
    claimedPooled.clear();
    CInit_ResetPools();
}

void CInit_DefineTentativeObjects()
{
    // While this is set, entries queued for a precompiled header are marked tentative, so the unit
    // that loads it can again define them at its own end.
    definingTentatives = true;
    // An object later given an initializer, as in "int x; int x = 5;", is already marked defined
    // and is skipped.
    for (TentativeNode *n = tentativeList; n; n = n->next)
        if (!(n->object->flags & OBJECT_FLAGS_DEFINED))
            defineZero(n->object);
    definingTentatives = false;
    tentativeList = nullptr;
}

// Gives the queued definitions in a form that can be stored with the header, in the order they
// were made; the queue itself is left as it is.
std::vector<CInitHeaderData> CInit_HeaderData()
{
    std::vector<const DeferredData *> order;
    for (const DeferredData *d = deferredList; d; d = d->next)
        order.push_back(d);
    std::vector<CInitHeaderData> out;
    std::unordered_map<const Object *, uint8_t> pooled = CInit_PooledObjects();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const DeferredData *d = *it;
        CInitHeaderData h;
        h.object = d->object;
        // An object counts as pooled only when it has bytes, since CInit_LoadHeaderData enters
        // those bytes in the pool again.
        if (auto p = pooled.find(d->object); p != pooled.end() && d->data)
            h.pooled = p->second;
        // Undoes the sign convention of DeferredData: -12 becomes size 12 with readOnly set.
        h.size = uint32_t(d->size < 0 ? -d->size : d->size);
        h.readOnly = d->size < 0;
        h.hasData = d->data != nullptr;
        if (d->data) {
            auto *bytes = static_cast<const uint8_t *>(d->data);
            h.bytes.assign(bytes, bytes + h.size);
        }
        // The links are dropped because the vector holds the order; emitLoaded makes new ones.
        for (const InitReloc *r = d->relocs; r; r = r->next)
            h.relocs.push_back(InitReloc{nullptr, r->target, r->offset, r->addend});
        h.tentative = d->tentative;
        h.functionsBefore = d->functionsBefore;
        h.bodiesBefore = d->bodiesBefore;
        out.push_back(std::move(h));
    }
    return out;
}

// Takes over the definitions stored with a header. Ordinary ones wait in loadedData for
// CInit_EmitHeaderData, and tentative ones join the tentative list.
void CInit_LoadHeaderData(std::vector<CInitHeaderData> list)
{
    loadedData.clear();
    loadedNext = 0;
    pendingPooled.clear();
    claimedPooled.clear();
    // The tentative objects are defined where the unit ends, after the
    // unit's own (which go in front of them), in their stored order.
    TentativeNode **tail = &tentativeList;
    while (*tail)
        tail = &(*tail)->next;
    for (CInitHeaderData &h : list) {
        // Must come before the entry is moved into loadedData, because the move takes its bytes
        // away.
        if (h.pooled)
            CInit_RepoolData(h.object, h.bytes.data(), h.size, h.pooled);
        if (!h.tentative) {
            // The size before the push is the index the entry is about to get.
            if (h.pooled)
                pendingPooled[h.object] = loadedData.size();
            loadedData.push_back(std::move(h));
            continue;
        }
        auto *node = static_cast<TentativeNode *>(Mem_GlobalAlloc(sizeof(TentativeNode)));
        *node = TentativeNode{nullptr, h.object};
        *tail = node;
        tail = &node->next;
        // Keeps a later declaration of the same object in the unit from adding a second node.
        h.object->qual |= Q_TENTATIVE;
    }
}

// Writes the loaded definitions that are due, given how many functions and bodies the unit has
// defined. It stops at the first entry that is not due, so the stored order holds: with
// functionsBefore of 0, 2, 2 and 5 and the body counts met, a call with 2 functions writes three
// entries and leaves the fourth.
void CInit_EmitHeaderData(uint32_t functionsDefined, uint32_t bodiesDefined)
{
    for (; loadedNext < loadedData.size() && loadedData[loadedNext].functionsBefore <= functionsDefined &&
           loadedData[loadedNext].bodiesBefore <= bodiesDefined;
         ++loadedNext)
        if (!loadedData[loadedNext].claimed)
            emitLoaded(loadedData[loadedNext]);
    // Once all are written, the indexes in pendingPooled would point into an empty vector, so both
    // are cleared together.
    if (loadedNext == loadedData.size()) {
        loadedData.clear();
        loadedNext = 0;
        pendingPooled.clear();
    }
}

bool CInit_IsClaimedHeaderData(const Object *object) { return claimedPooled.count(object) != 0; }

// Writes a pooled block ahead of its turn, under a fresh name, when the unit needs it now. False
// means there is nothing to claim: the object is not a pending pooled block, or its turn has
// passed.
bool CInit_ClaimHeaderData(Object *object)
{
    auto it = pendingPooled.find(object);
    // Writing an entry in sequence does not remove it from pendingPooled, so the index must also
    // be compared with loadedNext.
    if (it == pendingPooled.end() || it->second < loadedNext)
        return false;
    CInitHeaderData &h = loadedData[it->second];
    pendingPooled.erase(it);
    if (h.claimed)
        return false;
    // The entry keeps its place in loadedData, so that the other indexes stay valid; this mark
    // makes CInit_EmitHeaderData pass over it.
    h.claimed = true;
    claimedPooled.insert(object);
    // The new name has to be in place before emitLoaded hands the object to the writer.
    object->name = CParser_GetUniqueName();
    emitLoaded(h);
    return true;
}

// Loaded tentative objects count here, as they are on the tentative list; other loaded definitions
// do not.
bool CInit_HoldsDefinitions() { return deferredList || tentativeList; }

void CInit_EmitDeferredPCHData()
{
    // CInit_DeclareDataCore would only queue the entries again while precompiling, so nothing is
    // done until that is over.
    if (precompiling())
        return;
    // Writes just the entries whose object is marked needed, newest first; the rest are dropped
    // with the list.
    for (DeferredData *d = deferredList; d; d = d->next)
        if (d->object->flags & OBJECT_FLAGS_NEEDED)
            CInit_DeclareDataCore(d->object, d->data, d->relocs, uint32_t(d->size < 0 ? -d->size : d->size),
                                  d->size < 0);
    deferredList = nullptr;
}
