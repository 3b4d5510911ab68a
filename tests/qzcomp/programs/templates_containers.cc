// Class templates as containers: a vector whose member functions are
// defined in the class and outside it, a list with a nested node class, both
// with nested iterator classes whose operators the loops call; instances
// over a scalar, a struct and a floating type.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
extern "C" void free(void *);

// Keeps its elements in one block, of which the first size_ of cap_ slots are in use. Growing
// replaces the block, so iterators and references taken before a push_back may no longer be valid.
template <class T> class Vector {
    T *data_;
    int size_, cap_;
public:
    class iterator {
        T *p;
    public:
        iterator(T *q) : p(q) {}
        T &operator*() const { return *p; }
        iterator &operator++() { ++p; return *this; }
        bool operator!=(const iterator &o) const { return p != o.p; }
    };
    Vector() : data_(0), size_(0), cap_(0) {}
    // An empty vector still holds null here, which free accepts.
    ~Vector() { free(data_); }
    void push_back(const T &v);
    int size() const { return size_; }
    T &operator[](int i) { return data_[i]; }
    iterator begin() { return iterator(data_); }
    iterator end() { return iterator(data_ + size_); }
};

template <class T> void Vector<T>::push_back(const T &v)
{
    if (size_ == cap_) {
        // Capacity goes 0, 4, 8, 16, so the ten pushes in main allocate three times.
        int n = cap_ ? cap_ * 2 : 4;
        T *d = (T *)malloc(n * sizeof(T));
        for (int i = 0; i < size_; ++i)
            d[i] = data_[i];
        // The old block can go only after the loop above has copied its elements.
        free(data_);
        data_ = d;
        cap_ = n;
    }
    data_[size_++] = v;
}

// Singly linked list that keeps its tail, so append needs no walk. head and tail are both null
// while it is empty.
template <class T> struct List {
    struct Node {
        T value;
        Node *next;
    };
    Node *head, *tail;
    List() : head(0), tail(0) {}
    void append(T v)
    {
        Node *n = (Node *)malloc(sizeof(Node));
        n->value = v;
        n->next = 0;
        // The first node has no predecessor and becomes the head.
        if (tail) tail->next = n; else head = n;
        tail = n;
    }
    struct iterator {
        Node *n;
        T &operator*() { return n->value; }
        void operator++() { n = n->next; }
        bool operator!=(iterator o) const { return n != o.n; }
    };
    iterator begin() { iterator i; i.n = head; return i; }
    // Null is also the next of the last node, so a walk ends here, and an empty list has begin
    // equal to end.
    iterator end() { iterator i; i.n = 0; return i; }
};

struct Point { int x, y; };

int main()
{
    Vector<int> v;
    for (int i = 0; i < 10; ++i)
        v.push_back(i * i);
    int sum = 0;
    for (Vector<int>::iterator it = v.begin(); it != v.end(); ++it)
        sum += *it;
    printf("vector %d %d %d\n", v.size(), v[9], sum);
    Vector<Point> pts;
    Point p = {1, 2};
    pts.push_back(p);
    // The vector holds a copy, so pts[0] keeps 1 and 2.
    p.x = 5;
    pts.push_back(p);
    printf("points %d %d %d\n", pts.size(), pts[1].x, pts[0].y);
    List<double> l;
    l.append(1.5);
    l.append(2.25);
    double t = 0;
    for (List<double>::iterator it = l.begin(); it != l.end(); ++it)
        t += *it;
    printf("list %g\n", t);
    return 0;
}
