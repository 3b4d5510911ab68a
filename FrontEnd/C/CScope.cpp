#include "FrontEnd/C/CScope.h"

#include "FrontEnd/C/CParser.h"

namespace {

ScopeNameEntry *bucketHead(ScopeRecord *scope, int bucket) {
    return static_cast<ScopeNameEntry **>(scope->names)[bucket];
}

}  // namespace

void CScope_InitObjectIterator(ScopeIterator *it, ScopeRecord *scope) {
    it->scope = scope;
    it->bucket = 0;
    it->node = nullptr;
    if (scope->hashed)
        it->entry = scope->names ? bucketHead(scope, 0) : nullptr;
    else
        it->entry = static_cast<ScopeNameEntry *>(scope->names);
}

Object *CScope_NextObject(ScopeIterator *it) {
    for (;;) {
        if (!it->entry) {
            // End of a chain: the next non-empty bucket of a hashed scope.
            if (!it->scope->hashed || !it->scope->names)
                return nullptr;
            if (++it->bucket >= SCOPE_BUCKETS) {
                it->bucket = SCOPE_BUCKETS - 1;
                return nullptr;
            }
            it->entry = bucketHead(it->scope, it->bucket);
            it->node = nullptr;
            continue;
        }
        it->node = it->node ? it->node->next : &it->entry->first;
        if (!it->node) {
            it->entry = it->entry->next;
            continue;
        }
        auto *obj = static_cast<Object *>(it->node->object);
        if (obj && obj->otype == 5)
            return obj;
    }
}
