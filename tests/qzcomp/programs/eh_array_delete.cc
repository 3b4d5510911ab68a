// delete[] of an array whose element's destructor throws destroys the
// other elements and still releases the block: the loop deletes 2,000
// blocks of 2 MB each, which would exhaust the address space if a throwing
// destructor kept its block.
// clang-flags: -std=c++98
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
extern "C" void exit(int);

void *operator new[](unsigned int size)
{
    void *p = malloc(size);
    if (!p) {
        printf("out of memory\n");
        exit(1);
    }
    return p;
}
void operator delete[](void *p) { free(p); }

int destroyed = 0;

struct Big {
    int id;
    char pad[1 << 20];
    Big() : id(0) {}
    ~Big() {
        ++destroyed;
        if (id == 1)
            throw id;
    }
};

int main()
{
    int caught = 0;
    for (int round = 0; round < 2000; ++round) {
        Big *pair = new Big[2];
        pair[1].id = 1;
        try {
            delete[] pair;
        } catch (int e) {
            caught += e;
        }
    }
    printf("caught %d, destroyed %d\n", caught, destroyed);
    return 0;
}
