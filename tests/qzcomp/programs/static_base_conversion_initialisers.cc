// Namespace-scope pointers and references initialised at start-up through
// derived-to-base conversions: a base after a table pointer, a second base
// at a non-zero offset, a virtual base, a null pointer that stays null, a
// pointer from a call made once, new-expressions, a default argument read
// at a call; each initialiser runs once, in the order of the file, and sees
// the objects initialised before it.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *) {}

static int order[16], made;
static int note(int what)
{
    if (made < 16)
        order[made++] = what;
    return what;
}

struct Foo { int a, b; };
struct Foobar : Foo {
    Foobar() { a = 1; b = 2; }
    virtual ~Foobar() {}
};
struct Left { int l; };
struct Right { int r; };
struct Both : Left, Right {
    Both() { l = 10; r = 20; }
    virtual void touch() {}
};
struct Shared { int s; };
struct Middle : virtual Shared { int m; Middle() { s = 30; m = 31; } };
struct Bottom : Middle { int t; Bottom() { t = 32; } };

Foobar obj;
const Foobar *objPtr = &obj;
Foo *castBase = (Foo *)objPtr;
const Foo *plainBase = objPtr;
Both both;
Both *bothPtr = &both;
Right *right = bothPtr;
Left *left = static_cast<Left *>(bothPtr);
Right &rightRef = *bothPtr;
Both *noBoth = 0;
Right *noRight = noBoth;
Bottom bottom;
Bottom *bottomPtr = &bottom;
Shared *shared = bottomPtr;
Middle *middle = bottomPtr;
Shared *sharedFromMiddle = middle;

static int calls;
static Both *makeBoth()
{
    ++calls;
    note(1);
    return bothPtr;
}
Right *fromCall = makeBoth();
int afterCall = note(2) + right->r;
Right *fromNew = new Both;
Shared *sharedFromNew = new Bottom;
int *number = new int(note(3) + 4);

namespace inner {
Left *nestedLeft = bothPtr;
struct Holder { static Right *kept; };
Right *Holder::kept = bothPtr;
}  // namespace inner

static int readRight(Right *p = makeBoth()) { return p ? p->r : -1; }
int fromDefault = readRight() + note(4);

int main()
{
    printf("%d %d %d %d\n", castBase->a, castBase->b, plainBase->a, plainBase->b);
    printf("%d %d %d %d\n", right->r, left->l, rightRef.r, noRight == 0);
    printf("%d %d %d\n", shared->s, middle->m, sharedFromMiddle->s);
    printf("%d %d %d %d\n", fromCall->r, afterCall, fromNew->r, sharedFromNew->s);
    printf("%d %d %d %d\n", *number, inner::nestedLeft->l, inner::Holder::kept->r, fromDefault);
    printf("%d %d\n", (char *)right - (char *)bothPtr, (char *)castBase - (char *)objPtr);
    printf("calls %d:", calls);
    for (int i = 0; i < made; ++i)
        printf(" %d", order[i]);
    printf("\n%d %d\n", readRight(), readRight(noRight));
    return 0;
}
