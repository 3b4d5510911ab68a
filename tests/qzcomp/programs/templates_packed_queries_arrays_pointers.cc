// Pointers to arrays of a parameter's type in function templates and
// member bodies of class templates: rows reached through `T (*p)[4]` and
// `T (*p)[N]`, offsets folded across the rows (`&m[1][2]`), steps and
// distances of such pointers, and the rows `new T[3][4]` gives. Each
// instance steps by its own element size.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);

void *operator new[](unsigned int size) { return malloc(size); }
void operator delete[](void *p) { free(p); }

struct Noisy {
    int id;
    Noisy() : id(0) {}
    Noisy(int i) : id(i) {}
    ~Noisy() { printf("~Noisy %d\n", id); }
    operator int() const { return id; }
};

template <class T> T make(int i) { return T(i); }

// The rows of a local array through a pointer to its rows.
template <class T> int rows()
{
    T m[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = make<T>(i * 10 + j);
    T (*p)[4] = m;
    int r = int(p[1][2]) + int((*(p + 2))[3]) * 100;
    T *cell = &m[1][2];
    T *last = &p[2][3];
    return r + int(last - cell) * 10000 + int(sizeof(*p) / sizeof(T)) * 100000;
}

// Steps and distances of pointers to rows, and the bytes between them.
template <class T> int steps()
{
    T m[5][3];
    T (*p)[3] = m;
    T (*q)[3] = p + 4;
    --q;
    p += 1;
    ++p;
    return int(q - p) + 10 * int((char *)q - (char *)p) + 1000 * int(p - m);
}

// Rows of a non-type parameter's length.
template <class T, int N> int lengths()
{
    T m[2][N];
    T (*p)[N] = m;
    ++p;
    (*p)[N - 1] = make<T>(N);
    return int(m[1][N - 1]) + 10 * int(p - m) + 100 * int(sizeof(m) / sizeof(*p));
}

// Rows on the heap, their elements destroyed with them.
template <class T> int heap()
{
    T (*p)[4] = new T[3][4];
    p[2][3] = make<T>(9);
    p[0][1] = make<T>(4);
    int r = int(p[2][3]) * 10 + int(p[0][1]);
    delete[] p;
    return r;
}

// A class template reading its own rows through pointers to them.
template <class T> struct Grid {
    T cells[2][3];
    Grid()
    {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j)
                cells[i][j] = make<T>(i * 3 + j + 1);
    }
    T (*row(int i))[3] { return cells + i; }
    int sum()
    {
        T (*p)[3] = cells;
        int s = 0;
        for (T (*r)[3] = p; r != p + 2; ++r)
            s += int((*r)[0]) + int((*r)[2]) * 10;
        return s + int(&cells[1][1] - &cells[0][0]) * 1000;
    }
    int second() { return int((*row(1))[1]) + int(row(1) - row(0)) * 10; }
};

template <class T> void show(const char *name)
{
    printf("%s rows %d steps %d lengths %d %d heap %d\n", name, rows<T>(), steps<T>(), lengths<T, 3>(),
           lengths<T, 5>(), heap<T>());
    Grid<T> g;
    printf("%s grid %d %d\n", name, g.sum(), g.second());
}

int main()
{
    show<char>("char");
    show<int>("int");
    show<double>("double");
    printf("Noisy rows %d\n", rows<Noisy>());
    printf("Noisy heap %d\n", heap<Noisy>());
    {
        Grid<Noisy> g;
        printf("Noisy grid %d %d\n", g.sum(), g.second());
    }
    return 0;
}
