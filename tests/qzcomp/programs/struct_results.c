/* Structure results that come back through a hidden argument: from functions
   without parameters, used as members of the call, stored through pointers
   and passed on as arguments; and one of 8 bytes, which comes back in
   EDX:EAX. */
typedef struct { char hours, day, month; short year; } T;
struct big { unsigned char a[64]; int tail; };

struct pair { long x; long y; };

static struct pair pairOf = {100, 200};
static struct big global;
static struct big *where = &global;

static T now(void)
{
    T t;
    t.hours = 1;
    t.day = 2;
    t.month = 3;
    t.year = 2004;
    return t;
}

static T forward(void)
{
    T copy;
    copy = now();
    return copy;
}

static struct big make(int seed)
{
    struct big b;
    int i;
    for (i = 0; i < 64; i++)
        b.a[i] = (unsigned char)(seed + i);
    b.tail = seed * 3;
    return b;
}

static struct pair getPair(void) { return pairOf; }
static struct pair viaCall(void) { return getPair(); }
static struct pair through(const struct pair *p) { return *p; }

static int sum(struct big b) { return b.a[0] + b.a[63] + b.tail; }

int main(void)
{
    int r = 0;
    if (forward().hours != 1 || forward().day != 2 || now().month != 3 || now().year != 2004)
        r |= 1;
    *where = make(5);
    if (global.a[10] != 15 || global.tail != 15)
        r |= 2;
    if (make(7).a[1] != 8 || sum(make(1)) != 1 + 64 + 3)
        r |= 4;
    {
        struct pair p = viaCall(), q = through(&pairOf);
        if (p.x != 100 || p.y != 200 || q.y != 200 || getPair().y != 200)
            r |= 8;
    }
    return r;
}
