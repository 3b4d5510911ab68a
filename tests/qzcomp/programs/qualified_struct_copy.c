/* Structures copied from const or volatile objects, and from objects whose
   members are volatile: assigned, through pointers, as array elements,
   passed by value and returned. Each copy must carry every byte, not the
   first word only. */
int printf(const char *, ...);

struct wide { volatile long long big; volatile signed bits : 16; };
struct plain { long long big; int tail; };
struct eight { int lo; int hi; };
struct odd { char c[7]; };

static struct wide target = {0x6947A332A5B4D633LL, 76};
static struct wide *through = &target;
/* The pointer itself is volatile here, not what it points to, so its value has to be loaded anew
   at each use. */
static struct wide *volatile throughVolatile = &target;
static const struct wide table[3] = {{0x1111111111111111LL, -1}, {0xD907E51BA1F66911LL, -202}, {3, 3}};
static volatile struct wide changing = {6, -135};
static const struct plain constant = {0x1122334455667788LL, 7};
static volatile struct plain volatilePlain = {0x0102030405060708LL, -9};
static const struct eight constEight = {0x12345678, 0x9ABCDEF0};
/* Seven characters fill the array and leave no room for a terminating null, hence the %.7s where
   it is printed. */
static const struct odd constOdd = {{'a', 'b', 'c', 'd', 'e', 'f', 'g'}};

static long long sum(struct plain p) { return p.big + p.tail; }
/* Both halves count: 0x12345678 ^ 0x9ABCDEF0 is 0x88888888, so a lost high half changes the
   result. */
static int sumEight(struct eight e) { return e.lo ^ e.hi; }
/* Reads the first and the last byte, 97 + 103 * 256 = 26465, so a copy that stops early shows. */
static int sumOdd(struct odd o) { return o.c[0] + o.c[6] * 256; }
static struct plain back(void) { return constant; }
static struct eight backEight(void) { return constEight; }

static void show(const char *what) {
    printf("%s: %llX %d\n", what, target.big, target.bits);
    /* Clearing both members after printing keeps a later copy from passing on leftovers: whatever
       it fails to write prints as 0. */
    target.big = 0;
    target.bits = 0;
}

int main(void) {
    struct plain p;
    struct eight e;
    struct odd o;

    *through = table[1];
    show("through a pointer");
    *throughVolatile = table[0];
    show("through a volatile pointer");
    target = table[2];
    show("an element");
    *through = changing;
    show("a volatile object");

    p = constant;
    printf("const: %llX %d\n", p.big, p.tail);
    p = volatilePlain;
    printf("volatile: %llX %d\n", p.big, p.tail);
    e = constEight;
    printf("eight bytes: %X %X\n", e.lo, e.hi);
    o = constOdd;
    printf("seven bytes: %.7s\n", o.c);

    printf("arguments: %llX %X %d\n", sum(constant), sumEight(constEight), sumOdd(constOdd));
    /* p still holds volatilePlain's values here, so the constants printed next must come from the
       returned structure. */
    p = back();
    e = backEight();
    printf("results: %llX %d %X %X\n", p.big, p.tail, e.lo, e.hi);
    return 0;
}
