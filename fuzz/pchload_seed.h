/* The seed of the precompiled-header fuzz target: a little of each record the
   image holds. */
#ifndef SEED_H
#define SEED_H
#define TWICE(x) ((x) + (x))
#define VALUE 3
typedef unsigned long ulong;
enum shade { DARK, LIGHT = 4 };
struct node {
    struct node *next;
    int (*visit)(struct node *, ...);
    unsigned bits : 5;
    char name[8];
};
union cell {
    int i;
    float f;
};
extern struct node *head;
int walk(struct node *, int);
static __inline int pick(int k)
{
    switch (k) {
    case 1: return 2;
    case 5: k = 3; break;
    default: goto out;
    }
    while (k > 1)
        --k;
out:
    return k;
}
/* Generated where the header is loaded: its body and the inline one it
   calls are decoded and run through the code generator. */
static int use(const char *s) { return pick(*s) + (int)sizeof "seed"; }
/* Defined after the function that calls it, and generated after it; a
   pragma's option carried to the loading unit. */
inline int after(int);
static int before(int v) { return after(v) + 1; }
inline int after(int v) { return v * 3; }
#pragma gcc_extensions on
/* What the pragmas leave on their stacks: pack levels, a pushed record, an
   option's and a warning's saves, the level a handler set. */
#pragma pack(push, seed, 2)
#pragma push
#pragma enumsalwaysint off
#pragma enumsalwaysint on
#pragma warning off(10186)
#pragma optimization_level 1
#endif
static int seed_table[3] = {1, 2, 3};
static int *seed_pointer = &seed_table[1];
