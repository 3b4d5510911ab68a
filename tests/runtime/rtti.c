/* The run-time side of typeid and dynamic_cast for qzcomp's objects.

   A polymorphic object's table pointer points 8 bytes past a header of two
   words: the most-derived class's type descriptor and minus the offset of
   the subobject that holds the pointer. A class descriptor is {name, base
   table}; the base table lists (descriptor, offset) for every public,
   unambiguous base, then for every private or ambiguous base that has
   public bases, and every ambiguous base reached through public
   derivation, a head (descriptor, offset | 0x80000000, with 0x40000000 when
   reached through public derivation, count) and the bases publicly
   reachable from it, then a zero word. */

typedef struct Descriptor {
    const char *name;
    const unsigned *bases;
} Descriptor;

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* The exit status of a failed cast to a reference. */
enum { kBadCastStatus = 86 };

static int sameType(const Descriptor *a, const Descriptor *b)
{
    const char *x, *y;
    if (a == b)
        return 1;
    /* A unit's own descriptor of a type is as good as another unit's. */
    for (x = a->name, y = b->name; *x && *x == *y; ++x, ++y)
        ;
    return *x == *y;
}

static const unsigned *header(void *object, long tableOffset)
{
    return *(const unsigned **)((char *)object + tableOffset) - 2;
}

void *__get_typeid(void *object, long tableOffset)
{
    return (void *)header(object, tableOffset)[0];
}

/* The address of `target` in the complete object at `complete` whose
   descriptor is `most`, reached from the `source` subobject at `at`, or 0:
   the base of type `target` that holds the source as a public base (a cast
   down), else, when the source is a public base of the whole object, the
   whole object or its public, unambiguous base of type `target`. */
static char *findBase(const Descriptor *most, char *complete, const Descriptor *target, const Descriptor *source,
                      unsigned at)
{
    const unsigned *p = most->bases;
    char *found = 0, *holder = 0;
    int sourcePublic = at == 0 && sameType(most, source);
    if (!p)
        return sameType(most, target) ? complete : 0;
    for (; *p && !(p[1] & 0x80000000u); p += 2) {
        if (sameType((const Descriptor *)p[0], target))
            found = complete + p[1];
        if (sameType((const Descriptor *)p[0], source) && p[1] == at)
            sourcePublic = 1;
    }
    /* The private and the ambiguous bases: each reaches the bases it holds
       publicly; one reached publicly is a public base of the whole. */
    while (*p) {
        const Descriptor *head = (const Descriptor *)p[0];
        unsigned offset = p[1] & 0x3FFFFFFFu, count = p[2], i;
        int holds = 0;
        for (i = 0; i < count; ++i)
            holds = holds || (sameType((const Descriptor *)p[3 + 2 * i], source) && p[4 + 2 * i] == at);
        if ((p[1] & 0x40000000u) && (holds || (sameType(head, source) && offset == at)))
            sourcePublic = 1;
        if (holds && sameType(head, target))
            holder = complete + offset;
        p += 3 + 2 * count;
    }
    if (holder)
        return holder;
    if (sourcePublic)
        return sameType(most, target) ? complete : found;
    return 0;
}

void *__dynamic_cast(void *object, long tableOffset, const Descriptor *target, const Descriptor *source,
                     short reference)
{
    const unsigned *h;
    char *complete, *result;
    if (!object)
        return 0;
    h = header(object, tableOffset);
    complete = (char *)object + (int)h[1];
    if (!target)
        return complete;
    result = findBase((const Descriptor *)h[0], complete, target, source, (unsigned)((char *)object - complete));
    if (!result && reference)
        ExitProcess(kBadCastStatus);
    return result;
}
