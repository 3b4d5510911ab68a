/* The seed of the precompiled-header fuzz target: a little of each record the
   image holds. */
#ifndef SEED_H
#define SEED_H
#define TWICE(x) ((x) + (x))
#define VALUE 3
typedef unsigned long ulong;
enum shade { DARK, LIGHT = 4 };
struct node { struct node *next; int (*visit)(struct node *, ...); unsigned bits : 5; char name[8]; };
union cell { int i; float f; };
extern struct node *head;
int walk(struct node *, int);
#endif
