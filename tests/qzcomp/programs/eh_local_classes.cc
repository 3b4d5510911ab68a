// Classes declared in function bodies thrown and caught: two functions'
// classes of one name are different types, so a handler for one does not
// take the other, in both functions and in two blocks of one function.
extern "C" int printf(const char *, ...);

void inner(int which) {
    struct Local {
        int v;
    };
    try {
        if (which == 0) {
            Local l = {1};
            throw l;
        }
    } catch (Local &l) {
        printf("inner caught its own %d\n", l.v);
    }
    if (which == 1) {
        Local l = {2};
        throw l;
    }
}

int blocks(int which) {
    {
        struct Local {
            int v;
        };
        if (which == 0) {
            Local l = {3};
            throw l;
        }
    }
    struct Local {
        int w;
    };
    try {
        inner(which - 1);
    } catch (Local &l) {
        printf("blocks caught its own %d\n", l.w);
        return l.w;
    }
    Local l = {4};
    throw l;
}

int main() {
    for (int which = 0; which < 4; ++which) {
        try {
            printf("blocks(%d) returns %d\n", which, blocks(which));
        } catch (...) {
            printf("main caught the rest at %d\n", which);
        }
    }
    return 0;
}
