// Which handler takes which thrown type: built-in types exactly, pointers
// with added qualifiers and to void, derived classes by public bases at any
// offset (virtual ones too), never by private or ambiguous bases; member
// pointers thrown by naming the member.
extern "C" int printf(const char *, ...);

// An aggregate, so the handlers below can brace-initialise an object to apply the caught member
// pointers to.
struct Member {
    int first, second;
    int sum() const { return first + second; }
};

struct V {
    int v;
    V() : v(11) {}
};
struct A : virtual V {
    int a;
    A() : a(1) {}
};
struct B : virtual V {
    int b;
    B() : b(2) {}
};
// A and B share one virtual V, so the conversion to V is unambiguous and a V handler can take a
// Diamond.
struct Diamond : A, B {
    int d;
    Diamond() : d(4) {}
};
struct Hidden {
    int h;
    Hidden() : h(5) {}
};
// Private inheritance makes Hidden inaccessible to a handler, although the subobject is there.
struct Private : private Hidden {
    int p;
    Private() : p(6) {}
};
struct Twice1 : Hidden {};
struct Twice2 : Hidden {};
// Holds two separate Hidden subobjects, one through each base, so no single one could be bound.
struct Ambiguous : Twice1, Twice2 {};


// Every switch arm throws, so none needs a break and the return is reached only after a handler.
// Handlers are tried in order without arithmetic conversions: 2.5 passes the float handler and
// prints "double 5", and the default's 9 passes all the others down to int.
int kind(int which) {
    try {
        switch (which) {
        case 0: throw 'c';
        case 1: throw (unsigned short)7;
        case 2: throw 7LL;
        case 3: throw 2.5;
        case 4: throw 1.5f;
        case 5: throw "text";
        case 6: throw Diamond();
        case 7: throw Private();
        case 8: throw Ambiguous();
        default: throw which;
        }
    } catch (char c) {
        printf("char %c\n", c);
    } catch (unsigned short u) {
        printf("unsigned short %d\n", u);
    } catch (long long l) {
        printf("long long %d\n", (int)l);
    } catch (float f) {
        printf("float %d\n", (int)(f * 2));
    } catch (double d) {
        printf("double %d\n", (int)(d * 2));
    } catch (const char *s) {
        printf("string %s\n", s);
    } catch (V &v) {
        // Takes case 6 and prints 11, read from the shared V.
        printf("virtual base %d\n", v.v);
    } catch (Hidden &h) {
        // Cases 7 and 8 must both pass this handler: Private is taken by the next one, Ambiguous
        // by the catch-all.
        printf("wrong: a private or ambiguous base %d\n", h.h);
    } catch (Private &p) {
        printf("Private itself %d\n", p.p);
    } catch (int i) {
        printf("int %d\n", i);
    } catch (...) {
        printf("something else\n");
    }
    return which;
}

int main() {
    for (int i = 0; i <= 9; ++i)
        kind(i);
    Diamond dd;
    try {
        throw &dd;
    } catch (B *b) {
        // The caught pointer is adjusted to the B part, and v is then found through the virtual
        // base, giving "2 11".
        printf("B* of a diamond %d %d\n", b->b, b->v);
    }
    try {
        throw &dd;
    } catch (const void *p) {
        printf("const void* %d\n", p == &dd);
    }
    char buffer[4] = "abc";
    try {
        // The array decays to char *, and the handler adds the const.
        throw buffer;
    } catch (const char *s) {
        printf("array as const char* %s\n", s);
    }
    // The pointer's own const is no part of the type matched.
    static int value = 42, *pointer = &value;
    try {
        throw &pointer;
    } catch (int **const &p) {
        printf("int** const& %d\n", **p);
    }
    try {
        // Throws an int Member::*, which is tied to no object; applied to x below it selects 4.
        throw &Member::second;
    } catch (int Member::*m) {
        Member x = {3, 4};
        printf("data member %d\n", x.*m);
    }
    try {
        // The const of sum() is part of the thrown type, so the handler has to spell it too. The
        // call gives 3 + 4 = 7.
        throw &Member::sum;
    } catch (int (Member::*f)() const) {
        Member x = {3, 4};
        printf("function member %d\n", (x.*f)());
    }
    return 0;
}
