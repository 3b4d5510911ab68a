/* The source of the symdump target's seed: every kind of record and type. */
#include "symdump_seed.h"
enum Color { Red = 1, Blue = -1 };
struct Later;
int early(struct Later *p) { return p != 0; }
struct Bits { unsigned a : 3; int b; };
struct Later { struct Bits bits; double y; struct Later *next; };
static int counter;
char *text;
int **pp;
int numbers[10];
enum Color color;
struct Later later;
int sum(int n) {
    int total = 0, i;
    long long wide = n;
    for (i = 0; i < n; i++)
        total += i;
    counter = total + (int)wide;
    return helper(total);
}
