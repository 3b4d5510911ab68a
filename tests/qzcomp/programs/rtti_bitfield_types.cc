// typeid of a bit-field is its declared type, not the smaller unit it is
// read through: plain, after ++ and compound assignment, and of ?: of two
// fields.
#include "../../runtime/typeinfo.h"

extern "C" int printf(const char *, ...);

struct S {
    int a : 3;
    unsigned b : 5;
    int c : 8;
    unsigned short d : 4;
    long long f : 6;
};

int main()
{
    S s;
    s.a = 1;
    s.b = 2;
    s.c = 3;
    s.d = 4;
    s.f = 5;
    const int rows[] = {
        typeid(s.a) == typeid(int),
        typeid(s.a) != typeid(signed char),
        typeid(s.b) == typeid(unsigned),
        typeid(s.c) == typeid(int),
        typeid(s.d) == typeid(unsigned short),
        typeid(s.f) == typeid(long long),
        typeid(++s.a) == typeid(int),
        typeid(s.b += 1) == typeid(unsigned),
        typeid(s.a ? s.c : s.c) == typeid(int),
        typeid(s.a + 0) == typeid(int),
    };
    for (unsigned n = 0; n < sizeof rows / sizeof rows[0]; ++n)
        printf("%d", rows[n] != 0);
    printf("\n%d %u\n", s.a, s.b);
    return 0;
}
