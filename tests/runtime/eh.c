/* The unwinder of the compiler's own exception tables. Every function with
   calls has an 8-byte entry in the directory, which the linker sorts in code
   order to the start of the image's .exc section, ahead of the marker below:
   its code address and the address of its table's flags byte. The flags
   byte names the callee-saved registers the function pushed after EBP (EBX,
   ESI, EDI in that order); the call-site table after it maps each call to
   the chain of actions in force there, and the function's code length
   follows. A throw walks the EBP chain from its caller outwards, runs each
   frame's actions innermost first and enters the first handler whose type
   matches. The exception record a handler reads: 0 the object to destroy,
   4 the thrown type's identifier, 8 its destructor, 12 the address the
   handler sees, 16 an adjusted pointer, 20 the try block's stack pointer. */
#include <stdint.h>

int printf(const char *, ...);
void abort(void);
void _exit(int);
void free(void *);
unsigned strlen(const char *);
int strcmp(const char *, const char *);
int memcmp(const void *, const void *, unsigned);
char *strchr(const char *, int);

static uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

#pragma section(".exc$Z", read)
__declspec(allocate(".exc$Z")) __attribute__((used)) const uint32_t qzExcLast[2] = {0, 0};

__declspec(dllimport) void *__stdcall GetModuleHandleA(const char *);

/* The start of the image section that holds the marker. */
static const uint32_t *directoryStart(void)
{
    static const uint32_t *start;
    if (start)
        return start;
    const uint8_t *image = (const uint8_t *)GetModuleHandleA(0);
    const uint8_t *pe = image + rd32(image + 0x3C);
    uint16_t count = rd16(pe + 6), optional = rd16(pe + 20);
    const uint8_t *section = pe + 24 + optional;
    uint32_t marker = (uint32_t)(qzExcLast) - (uint32_t)image;
    start = qzExcLast;
    for (uint16_t i = 0; i < count; ++i, section += 40) {
        uint32_t va = rd32(section + 12), size = rd32(section + 8);
        if (marker >= va && marker < va + size)
            start = (const uint32_t *)(image + va);
    }
    return start;
}

void __qz_eh_enter(uint32_t target, uint32_t ebp, uint32_t ebx, uint32_t esi, uint32_t edi);
void __qz_eh_destroy(uint32_t destructor, uint32_t object);

typedef struct {
    uint32_t ebx, esi, edi, ebp, ret;
    const char *type;
    uint32_t object, destructor;
} ThrowContext;

typedef struct {
    uint32_t ebx, esi, edi;
} Registers;

/* The arrays whose construction is under way (newarray.c). */
typedef struct PartialArray {
    struct PartialArray *next;
    char *array;
    uint32_t dtor;
    unsigned size, built;
    uint32_t seh[2]; /* its system registration record: link, handler */
    void *block;     /* the heap block of a delete[] under way, or 0 */
    const uint32_t *callerRegs; /* EBX, ESI, EDI of the helper's caller */
    void(__cdecl *release)(void *, unsigned); /* gives the block back */
    unsigned blockSize;
} PartialArray;
extern PartialArray *__qz_partial_arrays;


static void terminateNow(const char *why)
{
    printf("terminate: %s\n", why);
    _exit(3);
}

/* The directory entry of the function holding `address`, or null. */
static const uint8_t *findFunction(uint32_t address, uint32_t *start)
{
    const uint32_t *p = directoryStart();
    for (; p < qzExcLast; p += 2) {
        if (!p[0])
            continue;
        const uint8_t *flags = (const uint8_t *)p[1];
        const uint8_t *length = flags + 1;
        if (!(flags[0] & 1))
            length += 6 + 8 * rd16(flags + 5);
        if (address > p[0] && address <= p[0] + rd32(length)) {
            *start = p[0];
            return flags;
        }
    }
    return 0;
}

/* The length of the call instruction at `p` (near direct or indirect). */
static uint32_t callLength(const uint8_t *p)
{
    if (p[0] == 0xE8)
        return 5;
    if (p[0] != 0xFF || ((p[1] >> 3) & 7) != 2)
        return 0;
    uint8_t mod = p[1] >> 6, rm = p[1] & 7;
    uint32_t n = 2;
    if (mod == 3)
        return n;
    if (rm == 4) {
        ++n;
        if (mod == 0 && (p[2] & 7) == 5)
            return n + 4;
    } else if (mod == 0 && rm == 5) {
        return n + 4;
    }
    return n + (mod == 1 ? 1 : mod == 2 ? 4 : 0);
}

static const uint8_t *findChain(const uint8_t *flags, uint32_t ret)
{
    if (flags[0] & 1)
        return 0;
    uint16_t count = rd16(flags + 5);
    const uint8_t *site = flags + 7;
    for (uint16_t i = 0; i < count; ++i, site += 8) {
        uint32_t call = rd32(site);
        if (call < ret && ret - call <= 7 && callLength((const uint8_t *)call) == ret - call)
            return (const uint8_t *)rd32(site + 4);
    }
    return 0;
}

/* A local's place: its offset from EBP, or in a frame aligned at run time
   its offset below EBX with the sign bit cleared (bit 30 still set). */
static uint32_t localAddress(uint32_t ebp, const Registers *r, uint32_t ref)
{
    if ((ref & 0xC0000000u) == 0x40000000u)
        return r->ebx + (ref | 0x80000000u);
    return ebp + ref;
}

/* The registers a frame saved after EBP are its caller's. */
static void restoreSaved(const uint8_t *flags, uint32_t ebp, Registers *r)
{
    uint32_t slot = ebp;
    if (flags[0] & 0x08)
        r->ebx = *(uint32_t *)(slot -= 4);
    if (flags[0] & 0x40)
        r->esi = *(uint32_t *)(slot -= 4);
    if (flags[0] & 0x80)
        r->edi = *(uint32_t *)(slot -= 4);
}

static uint32_t localWord(uint32_t ebp, const Registers *r, uint32_t ref)
{
    if (ref & 0x80000000u && ref >= 0x80000000u && ref <= 0x80000007u) {
        switch (ref & 7) {
        case 3: return r->ebx;
        case 6: return r->esi;
        case 7: return r->edi;
        default: terminateNow("register local");
        }
    }
    return *(uint32_t *)localAddress(ebp, r, ref);
}

static void destroy(uint32_t destructor, uint32_t object)
{
    if (destructor && object)
        __qz_eh_destroy(destructor, object);
}

static void destroyArray(uint32_t destructor, uint32_t base, uint32_t count, uint32_t size)
{
    while (count)
        destroy(destructor, base + --count * size);
}

/* The place of class `id` (length n) in a thrown class's list: the text
   after its "!", or null. The place is "!" for the object itself, else an
   offset ending in "!"; ahead of it, each offset ending in "*" names a
   virtual-base pointer to load on the way (an empty offset is 0). */
static const char *basePlace(const char *list, const char *id, unsigned n)
{
    const char *p = list;
    while (*p) {
        const char *bang = strchr(p, '!');
        if (!bang)
            return 0;
        const char *q = bang + 1;
        while ((*q >= '0' && *q <= '9') || *q == '*')
            ++q;
        if (*q != '!')
            return 0;
        if ((unsigned)(bang - p) == n && memcmp(p, id, n) == 0)
            return bang + 1;
        p = q + 1;
    }
    return 0;
}

/* The address of the base at `place` in the object at `object`. */
static uint32_t baseAddress(uint32_t object, const char *place)
{
    for (;;) {
        uint32_t offset = 0;
        while (*place >= '0' && *place <= '9')
            offset = offset * 10 + (uint32_t)(*place++ - '0');
        object += offset;
        if (*place != '*')
            return object;
        ++place;
        object = *(uint32_t *)object;
    }
}

/* Whether a handler of type `caught` takes the thrown type; the address it
   sees goes to *seen (the record's word 16 holds an adjusted pointer). */
static int matches(const char *caught, const char *thrown, uint32_t object, uint32_t *record)
{
    if (!caught) {
        record[3] = object;
        return 1;
    }
    if ((caught[0] == '!' || caught[0] == '*') && caught[0] == thrown[0]) {
        unsigned n = strlen(caught + 1);
        if (n == 0)
            return 0;
        const char *place = basePlace(thrown + 1, caught + 1, n - 1);
        if (!place)
            return 0;
        if (caught[0] == '!') {
            record[3] = baseAddress(object, place);
        } else {
            uint32_t pointer = *(uint32_t *)object;
            /* a null pointer stays null: it has no virtual-base pointers */
            record[4] = pointer ? baseAddress(pointer, place) : 0;
            record[3] = (uint32_t)&record[4];
        }
        return 1;
    }
    if (strcmp(caught, thrown) == 0) {
        record[3] = object;
        return 1;
    }
    /* A pointer converts to one whose target has more qualifiers, and any
       object pointer to a pointer to void: "P" and a qualifier letter (A
       none, B const, C volatile, D both) head a pointer's identifier. */
    if (caught[0] == 'P' && caught[1] >= 'A' && caught[1] <= 'D') {
        unsigned want = (unsigned)(caught[1] - 'A');
        int pointer = thrown[0] == '*' || (thrown[0] == 'P' && thrown[1] >= 'A' && thrown[1] <= 'D');
        unsigned have = thrown[0] == 'P' ? (unsigned)(thrown[1] - 'A') : 0;
        if (pointer && (have & ~want) == 0 &&
            (strcmp(caught + 2, "X") == 0 || (thrown[0] == 'P' && strcmp(caught + 2, thrown + 2) == 0))) {
            record[3] = object;
            return 1;
        }
    }
    return 0;
}

/* The exception being handled at the throw point: the innermost active
   handler's record. */
static uint32_t *activeRecord(uint32_t ebp, uint32_t ret, Registers r)
{
    while (ebp) {
        uint32_t start;
        const uint8_t *flags = findFunction(ret, &start);
        const uint8_t *chain = flags ? findChain(flags, ret) : 0;
        for (const uint8_t *p = chain; p;) {
            uint16_t w = rd16(p), code = w & 0x7FFF;
            if (code == 17)
                return (uint32_t *)localAddress(ebp, &r, rd32(p + 2));
            static const uint8_t sizes[22] = {0, 8, 12, 0, 8, 16, 16, 12, 16, 20, 8, 12, 12, 0, 0, 0, 12, 4, 0, 0, 4, 16};
            if (code == 19)
                p += 2 + 2 + 4 + 4 + 4 * rd16(p + 2);
            else if (code < 22)
                p += 2 + sizes[code];
            else
                terminateNow("bad action");
            if (w & 0x8000)
                break;
        }
        if (flags)
            restoreSaved(flags, ebp, &r);
        ret = *(uint32_t *)(ebp + 4);
        ebp = *(uint32_t *)ebp;
    }
    return 0;
}

void __qz_eh_throw(ThrowContext *c)
{
    const char *type = c->type;
    uint32_t object = c->object, destructor = c->destructor;
    uint32_t *rethrown = 0;
    Registers r = {c->ebx, c->esi, c->edi};
    if (!type) {
        rethrown = activeRecord(c->ebp, c->ret, r);
        if (!rethrown)
            terminateNow("rethrow without an exception");
        object = rethrown[0];
        type = (const char *)rethrown[1];
        /* The handler that owns the object keeps it while it is active: a
           handler inside it that takes the exception again does not destroy
           it. The destruction goes with the exception once it leaves the
           owner (action 17). */
        destructor = 0;
    }
    uint32_t ebp = c->ebp, ret = c->ret;
    while (ebp) {
        uint32_t start;
        const uint8_t *flags = findFunction(ret, &start);
        if (flags) {
            const uint8_t *p = findChain(flags, ret);
            while (p) {
                uint16_t w = rd16(p), code = w & 0x7FFF;
                const uint8_t *f = p + 2;
                switch (code) {
                case 1:
                    destroy(rd32(f + 4), localAddress(ebp, &r, rd32(f)));
                    p = f + 8;
                    break;
                case 2:
                    if (*(uint8_t *)localAddress(ebp, &r, rd32(f + 8)))
                        destroy(rd32(f + 4), localAddress(ebp, &r, rd32(f)));
                    p = f + 12;
                    break;
                case 4:
                    destroy(rd32(f + 4), localWord(ebp, &r, rd32(f)));
                    p = f + 8;
                    break;
                case 5:
                    destroyArray(rd32(f + 4), localAddress(ebp, &r, rd32(f)), rd32(f + 8), rd32(f + 12));
                    p = f + 16;
                    break;
                case 6:
                    destroyArray(localWord(ebp, &r, rd32(f + 8)), localWord(ebp, &r, rd32(f)),
                                 localWord(ebp, &r, rd32(f + 4)), localWord(ebp, &r, rd32(f + 12)));
                    p = f + 16;
                    break;
                case 7:
                    destroy(rd32(f + 4), localWord(ebp, &r, rd32(f)) + rd32(f + 8));
                    p = f + 12;
                    break;
                case 8:
                    if (*(uint8_t *)localAddress(ebp, &r, rd32(f + 4)))
                        destroy(rd32(f + 8), localWord(ebp, &r, rd32(f)) + rd32(f + 12));
                    p = f + 16;
                    break;
                case 9:
                    destroyArray(rd32(f + 4), localWord(ebp, &r, rd32(f)) + rd32(f + 8), rd32(f + 12), rd32(f + 16));
                    p = f + 20;
                    break;
                case 10:
                case 11: {
                    int go = code == 10 || *(uint8_t *)localAddress(ebp, &r, rd32(f + 8));
                    uint32_t pointer = localWord(ebp, &r, rd32(f));
                    if (go && rd32(f + 4))
                        ((void (*)(uint32_t))rd32(f + 4))(pointer);
                    p = f + (code == 10 ? 8 : 12);
                    break;
                }
                case 12:
                    destroy(rd32(f + 4), localWord(ebp, &r, rd32(f)) + rd32(f + 8));
                    p = f + 12;
                    break;
                case 16: {
                    uint32_t *record = (uint32_t *)localAddress(ebp, &r, rd32(f + 8));
                    uint32_t seen[5];
                    if (matches((const char *)rd32(f), type, object, seen)) {
                        record[0] = object;
                        record[1] = (uint32_t)type;
                        record[2] = destructor;
                        record[4] = seen[4];
                        record[3] = seen[3] == (uint32_t)&seen[4] ? (uint32_t)&record[4] : seen[3];
                        __qz_eh_enter(rd32(f + 4), ebp, r.ebx, r.esi, r.edi);
                    }
                    p = f + 12;
                    break;
                }
                case 17: {
                    uint32_t *record = (uint32_t *)localAddress(ebp, &r, rd32(f));
                    if (record[0] != object)
                        destroy(record[2], record[0]);
                    else if (record[2])
                        destructor = record[2];
                    record[2] = 0;
                    p = f + 4;
                    break;
                }
                case 18:
                    terminateNow("exception in a function that may not throw");
                    break;
                case 19: {
                    uint16_t n = rd16(f);
                    const uint8_t *types = f + 10;
                    int allowed = 0;
                    uint32_t seen[5];
                    for (uint16_t i = 0; i < n && !allowed; ++i)
                        allowed = rd32(types + 4 * i) && matches((const char *)rd32(types + 4 * i), type, object, seen);
                    if (!allowed) {
                        uint32_t *record = (uint32_t *)localAddress(ebp, &r, rd32(f + 6));
                        record[0] = object;
                        record[1] = (uint32_t)type;
                        record[2] = destructor;
                        record[3] = object;
                        __qz_eh_enter(rd32(f + 2), ebp, r.ebx, r.esi, r.edi);
                    }
                    p = types + 4 * n;
                    break;
                }
                case 20:
                    /* the guard of a static whose initialiser threw: free again */
                    *(uint32_t *)rd32(f) = 0;
                    p = f + 4;
                    break;
                case 21:
                    destroyArray(rd32(f + 8), localWord(ebp, &r, rd32(f)), localWord(ebp, &r, rd32(f + 4)) / rd32(f + 12),
                                 rd32(f + 12));
                    p = f + 16;
                    break;
                default:
                    terminateNow("unknown action");
                }
                if (w & 0x8000)
                    break;
            }
            restoreSaved(flags, ebp, &r);
        }
        uint32_t up = *(uint32_t *)ebp;
        ret = *(uint32_t *)(ebp + 4);
        if (up <= ebp)
            break;
        /* an array construction whose frame the exception leaves */
        while (__qz_partial_arrays && (uint32_t)__qz_partial_arrays < up) {
            PartialArray *a = __qz_partial_arrays;
            __qz_partial_arrays = a->next;
            /* its frame's system record goes with it */
            __asm__ volatile("movl %0, %%fs:0" : : "r"(a->seh[0]) : "memory");
            destroyArray(a->dtor, (uint32_t)a->array, a->built, a->size);
            if (a->block)
                a->release(a->block, a->blockSize);
            /* the helpers' frames have no tables: their caller's registers
               come from the record */
            r.ebx = a->callerRegs[0];
            r.esi = a->callerRegs[1];
            r.edi = a->callerRegs[2];
        }
        ebp = up;
    }
    terminateNow("no handler");
}

/* Local statics under a thread-safe guard, for one thread: byte 0 says the
   object is built, byte 1 that its initialiser runs. An initialiser that
   throws clears the guard's first word through its abort action, so the
   next passage tries again. */
int __cxa_guard_acquire(void *guard)
{
    unsigned char *g = (unsigned char *)guard;
    if (g[0])
        return 0;
    if (g[1])
        terminateNow("a local static's initialiser reached itself");
    g[1] = 1;
    return 1;
}

void __cxa_guard_release(void *guard)
{
    unsigned char *g = (unsigned char *)guard;
    g[0] = 1;
    g[1] = 0;
}

/* The Microsoft model's unwind step of such an initialiser. */
void __cxa_guard_abort(void *guard)
{
    unsigned char *g = (unsigned char *)guard;
    g[0] = 0;
    g[1] = 0;
}

void __unexpected(void)
{
    terminateNow("unexpected exception");
}
