// The names a function body sees in __func__ and __FUNCTION__: a
// constructor's is its class's (a class template instance's too), a
// destructor's "~" and the class's, an operator's and a conversion's their
// spelling (with or without a space after "operator"), never an internal
// name; __PRETTY_FUNCTION__ holds the qualified name with the parameters.
extern "C" int printf(const char *, ...);
extern "C" int strcmp(const char *, const char *);
extern "C" int strncmp(const char *, const char *, unsigned);
extern "C" char *strstr(const char *, const char *);

const char *seen[16];
const char *pretty[16];
int count = 0;

void note(const char *f, const char *p)
{
    seen[count] = f;
    pretty[count++] = p;
}

#define NOTE() note(__func__, __PRETTY_FUNCTION__)

struct uk9i {
    uk9i() { NOTE(); }
    ~uk9i() { NOTE(); }
    void f() const { NOTE(); }
    operator int() { NOTE(); return 0; }
    uk9i &operator+=(int)
    {
        // "operator +=" here, "operator+=" in clang's build.
        note(strncmp(__func__, "operator", 8) == 0 && strstr(__func__, "+=") ? "operator+=" : __func__,
             __PRETTY_FUNCTION__);
        return *this;
    }
    static int s(int) { NOTE(); return 0; }
};

namespace n {
template <class T> struct Box {
    Box() { NOTE(); }
    void get() { NOTE(); }
};
template <class T> void free(T) { NOTE(); }
}  // namespace n

void plain(int) { NOTE(); }

int main()
{
    {
        uk9i u;
        u.f();
        (void)(int)u;
        u += 1;
        uk9i::s(1);
    }
    n::Box<int> b;
    b.get();
    n::free(1.0);
    plain(2);
    if (strcmp(__FUNCTION__, "main") != 0)
        return 1;
    // clang's pretty names begin with the result type; both hold these.
    static const char *const qualified[] = {"uk9i::uk9i(",         "uk9i::f(",    "uk9i::operator int(",
                                            "uk9i::operator",      "uk9i::s(int", "uk9i::~uk9i(",
                                            "n::Box<int>::Box(",   "n::Box<int>::get(", "n::free(",
                                            "plain(int"};
    for (int i = 0; i < count; ++i)
        printf("%s %s\n", seen[i], strstr(pretty[i], qualified[i]) ? "qualified" : pretty[i]);
    return 0;
}
