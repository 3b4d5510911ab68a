// A program's own global operators new and delete, and their array forms,
// declared after global placement forms (the library's over a void *, as
// <new.h> declares them, and the program's over an arena, by reference and
// by pointer): each redeclares the predeclared operator without its
// exception specification. Ordinary new-expressions reach the program's
// operators, a placement new whose constructor throws reaches the placement
// delete of its own parameters (the library's frees nothing, and a compiler
// may leave its call out), and an ordinary one whose constructor throws the
// program's delete.
typedef unsigned int size_t;
extern "C" int printf(const char *, ...);
extern "C" void *malloc(size_t);
extern "C" void free(void *);

inline void *operator new(size_t, void *where) { return where; }
inline void operator delete(void *, void *) {}
inline void *operator new[](size_t, void *where) { return where; }
inline void operator delete[](void *, void *) {}

struct Arena {
    double room[4];
    int used;
};
void *operator new(size_t size, Arena &arena)
{
    printf("arena new %u\n", size);
    return arena.room + arena.used++;
}
void operator delete(void *, Arena &arena)
{
    printf("arena delete\n");
    --arena.used;
}
void *operator new(size_t size, Arena *arena)
{
    printf("arena pointer new %u\n", size);
    return arena->room + arena->used++;
}
void operator delete(void *, Arena *arena)
{
    printf("arena pointer delete\n");
    --arena->used;
}

static int news, deletes;
void *operator new(size_t size)
{
    ++news;
    return malloc(size);
}
void operator delete(void *block)
{
    if (block)
        ++deletes;
    free(block);
}
void *operator new[](size_t size)
{
    ++news;
    return malloc(size);
}
void operator delete[](void *block)
{
    ++deletes;
    free(block);
}

struct Part {
    int v;
    explicit Part(int v = 2) : v(v)
    {
        if (v < 0)
            throw v;
    }
    ~Part() { printf("~Part %d\n", v); }
};

int main()
{
    Part *p = new Part(1);
    delete p;
    Part *row = new Part[2];
    delete[] row;
    printf("%d news, %d deletes\n", news, deletes);

    static double room[2];
    Part *placed = new (room) Part(3);
    printf("placed %d %d\n", placed->v, (void *)placed == (void *)room);
    placed->~Part();
    try {
        new (room) Part(-4);
    } catch (int code) {
        printf("caught %d\n", code);
    }
    Arena arena = {{0}, 0};
    Part *kept = new (arena) Part(6);
    try {
        new (arena) Part(-7);
    } catch (int code) {
        printf("caught %d, %d used, %d\n", code, arena.used, kept->v);
    }
    try {
        new (&arena) Part(-8);
    } catch (int code) {
        printf("caught %d, %d used\n", code, arena.used);
    }
    try {
        new Part(-5);
    } catch (int code) {
        printf("caught %d\n", code);
    }
    printf("%d news, %d deletes\n", news, deletes);
    return 0;
}
