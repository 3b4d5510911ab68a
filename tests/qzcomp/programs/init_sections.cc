// Start-up sections: the globals declared after #pragma init_seg(lib) are
// built before the user's, and after init_seg(compiler) before both; each
// group is destroyed after the groups built later.
extern "C" int printf(const char *, ...);

struct K {
    int id;
    K(int i) : id(i) { printf("K(%d)\n", id); }
    ~K() { printf("~K(%d)\n", id); }
};

K user(1);
#pragma init_seg(lib)
K library(2);
K library2(3);
#pragma init_seg(compiler)
K compiler(4);

extern "C" int main() {
    printf("main %d %d %d %d\n", user.id, library.id, library2.id, compiler.id);
    return 0;
}
