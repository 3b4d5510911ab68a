// Functions given to atexit run in one list with the destructors of static
// objects, last registered first: each static object constructed before a
// registration outlives the function, one constructed after it (also a
// local static first reached inside an atexit function, or a function
// registered while the list runs) goes first; a call of exit runs the list
// as returning from main does. msvcrt's headers declare atexit and exit.
// clang-flags: -fno-threadsafe-statics -nostdinc
// qz-flags: -I-
// both-flags: -D_MSC_VER=1300 -D_MSVCR_VER=0 -I/usr/include/wine/wine/msvcrt -I/usr/include/wine/wine/windows
#include <stdio.h>
#include <stdlib.h>

struct Noisy {
    int n;
    explicit Noisy(int n) : n(n) { printf("make %d\n", n); }
    ~Noisy() { printf("destroy %d\n", n); }
};

extern "C" void late() { printf("late\n"); }

extern "C" void one()
{
    printf("one\n");
    static Noisy inOne(10);
}

extern "C" void two()
{
    printf("two\n");
    static Noisy inTwo(8);
    atexit(late);
}

Noisy global(11);

int main()
{
    one();
    atexit(one);
    atexit(two);
    static Noisy inMain(6);
    printf("leaving\n");
    exit(3);
    printf("not reached\n");
    return 0;
}
