// Function templates that look at the bytes of what a pointer to a
// parameter's type points to, through casts to pointers of known types
// without const (`(char *)p`, `(unsigned char *)arr`), also where the
// argument makes the target const; and that take arrays of a parameter's
// type by reference. Each instance reads its own sizes.
extern "C" int printf(const char *, ...);

struct Noisy {
    int id;
    int tag;
    Noisy(int i = 0) : id(i), tag(i * 3) {}
    ~Noisy() { printf("~Noisy %d\n", id); }
};

template <class T> unsigned byteSum(T *p)
{
    unsigned sum = 0;
    char *bytes = (char *)p;
    for (unsigned i = 0; i < sizeof(T); ++i)
        sum += (unsigned char)bytes[i];
    return sum;
}

template <class T> unsigned arraySum(T (&a)[3])
{
    unsigned char *bytes = (unsigned char *)a;
    unsigned sum = 0;
    for (unsigned i = 0; i < sizeof a; ++i)
        sum += bytes[i] * (i % 5 + 1);
    return sum;
}

template <class T, int N> int count(T (&)[N]) { return N * 100 + int(sizeof(T)); }

template <class T> void clearFirst(T *p) { *(char *)p = 0; }

template <class T> void show(const char *name, const T &a, const T &b, const T &c)
{
    T arr[3] = {a, b, c};
    const T *constant = &arr[1];
    printf("%s bytes %u/%u array %u count %d\n", name, byteSum(&arr[0]), byteSum(constant), arraySum(arr),
           count(arr));
    clearFirst(&arr[2]);
    printf("%s cleared %u\n", name, byteSum(&arr[2]));
}

int main()
{
    show<char>("char", 'a', 'b', 'c');
    show<int>("int", 0x01020304, 0x7f, -1);
    show<double>("double", 1.5, -2.25, 1e10);
    Noisy one(1), two(0x1234), three(-7);
    show<Noisy>("Noisy", one, two, three);
    return 0;
}
