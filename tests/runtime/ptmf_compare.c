/* Tests of member-function pointers on their 12-byte record {object
   adjustment, virtual-table offset or -1, function}. A virtual function at
   table offset 0 without adjustment is {0, 0, 0}, so the null record is
   the one that is neither virtual nor names a function. */
typedef struct {
    int adjustment;
    int offset;
    void *function;
} Ptmf;

const Ptmf __ptmf_null = {0, -1, 0};

static int isNull(const Ptmf *p) { return p->offset == -1 && !p->function; }

long __ptmf_test(const void *p) { return !isNull((const Ptmf *)p); }

/* Non-zero when the records name different functions; a null record
   equals every other null one, whatever adjustment a cast gave it. */
long __ptmf_cmpr(const void *a, const void *b)
{
    const Ptmf *l = (const Ptmf *)a, *r = (const Ptmf *)b;
    if (isNull(l) || isNull(r))
        return isNull(l) != isNull(r);
    return l->adjustment != r->adjustment || l->offset != r->offset || l->function != r->function;
}
