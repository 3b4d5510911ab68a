// Source of names.txt: the decorated names a 32-bit Visual C++-compatible
// compiler makes for a range of declarations. Regenerate with
//   clang --target=i686-pc-windows-msvc -std=c++17 -frtti -c names.cc -o names.obj
//   llvm-nm --just-symbol-name names.obj | sort -u > names.txt
// and review the differences table of the differential test.

namespace std {
class type_info;
}

typedef void (*Callback)(int);

extern "C" int c_function(int);
extern "C" int __stdcall c_stdcall(int, int, int);
extern "C" int __fastcall c_fastcall(int, int);
extern "C" int c_data;

int global_int;
const int *global_pointer_to_const;
int *const global_const_pointer = &global_int;
volatile char global_volatile_char;
unsigned long long global_ull;
long double global_long_double;
bool global_bool;
wchar_t global_wchar;
Callback global_callback;
int (*global_function_pointer)(double, char);
float global_float;
short global_short;
unsigned short global_ushort;
signed char global_schar;
unsigned char global_uchar;
long global_long;
unsigned long global_ulong;
long long global_ll;

void f_void();
int f_int(int);
void f_two(int, int);
void f_pointers(int *, int *);
void f_const_char(const char *);
void f_const_pointer(int *const);
void f_reference(int &);
void f_const_reference(const int &);
void f_varargs(int, ...);
void f_callback(Callback);
void f_function_pointer(int (*)(int));
void f_pointer_pointer(char **);
void f_double(double, float, long double);
void f_bool(bool, wchar_t);
void f_longlong(long long, unsigned long long);
void f_unsigned(unsigned, unsigned char, unsigned short, unsigned long);
void __stdcall f_stdcall(int);
void __fastcall f_fastcall(int);
int *f_returns_pointer();
const char *f_returns_const_char();

struct Point {
    int x, y;
};
union Value {
    int i;
    float f;
};
enum Color { Red, Green };
enum class Shape : unsigned char { Square, Circle };

void f_struct(Point);
void f_struct_pointer(Point *);
void f_struct_ref(const Point &);
void f_union(Value);
void f_enum(Color);
void f_enum_class(Shape);
Point f_returns_struct();

namespace outer {
namespace inner {
void nested();
int nested_data;
struct Thing {
    void method();
};
} // namespace inner
void in_outer(inner::Thing *);
} // namespace outer

class Base {
public:
    Base();
    Base(const Base &);
    virtual ~Base();
    virtual void virtual_method();
    int const_method() const;
    void volatile_method() volatile;
    static int static_method(int);
    static int static_data;
    Base &operator=(const Base &);
    bool operator==(const Base &) const;
    bool operator!=(const Base &) const;
    bool operator<(const Base &) const;
    Base operator+(const Base &) const;
    Base &operator+=(const Base &);
    Base &operator-=(const Base &);
    int operator[](int) const;
    int operator()(int, int);
    Base *operator->();
    Base &operator*();
    Base &operator++();
    Base operator++(int);
    Base &operator--();
    Base &operator<<(int);
    Base &operator>>(int);
    Base &operator<<=(int);
    Base &operator>>=(int);
    bool operator!() const;
    Base operator~() const;
    Base operator-() const;
    Base &operator&=(int);
    Base &operator|=(int);
    Base &operator^=(int);
    Base &operator%=(int);
    Base &operator/=(int);
    Base &operator*=(int);
    bool operator&&(const Base &) const;
    bool operator||(const Base &) const;
    Base operator,(int);
    operator int() const;
    operator const char *() const;
    void *operator new(unsigned int);
    void operator delete(void *);
    void *operator new[](unsigned int);
    void operator delete[](void *);

protected:
    void protected_method();
    static int protected_static;

private:
    void private_method(Base *, Base *);
    static char private_static;
};

class Derived : public Base {
public:
    Derived();
    ~Derived() override;
    void virtual_method() override;
    int Derived::*member_data_pointer;
};

template <typename T> struct Box {
    T value;
    T get() const;
    void set(const T &);
    static T shared;
    Box();
};

template <typename K, typename V> struct Pair {
    K key;
    V value;
    void swap(Pair &);
};

template <int N> struct Fixed {
    char data[N];
    int size() const;
};

template <typename T> T maximum(T, T);

void f_box(Box<int>);
void f_box_pointer(Box<char> *);
void f_nested_box(Box<Box<int>>);
void f_pair(Pair<int, double> *);
void f_pair_of_boxes(Pair<Box<int>, Box<long>> &);
void f_fixed(Fixed<16> *);
void f_fixed_zero(Fixed<0> *);
void f_fixed_negative(Fixed<-3> *);
void f_repeat(Box<int> *, Box<int> *, Pair<int, int> *, Pair<int, int> *);
void f_many(Point *, Point *, Value *, Value *, Base *, Derived *, Base *, Derived *);


struct Left {
    virtual void left();
};
struct Right {
    virtual void right();
};
struct Both : Left, Right {
    void right() override;
};
void Left::left() {}
void Right::right() {}
void Both::right() {}

struct Outer {
    struct Inner {
        void g();
        static Inner *make(Outer &);
    };
    enum Mode { On, Off };
    void use(Mode, Inner &);
};

template <int *P> struct AtAddress {
    int read() const;
};
template <typename T, int N> struct Array {
    T items[N];
    T *begin();
};

void f_member_pointer(int Base::*);
void f_member_function_pointer(void (Base::*)(int));
void f_array_pointer(int (*)[4]);
void f_array_reference(int (&)[3][4]);
void f_at_address(AtAddress<&global_int> *);
void f_array_template(Array<char, 8> &, Array<Point, 2> *);
Callback f_returns_callback(int);
void f_function_reference(void (&)(int));
void f_const_volatile(const volatile int *, const Point *, volatile Point *);
void f_pointer_to_const_pointer(const char *const *);
void f_many_types(char, signed char, unsigned char, short, int, long, float, double);
void f_ten_classes(struct C0 *, struct C1 *, struct C2 *, struct C3 *, struct C4 *, struct C5 *,
                   struct C6 *, struct C7 *, struct C8 *, struct C9 *, struct C10 *, struct C10 *,
                   struct C9 *);

namespace lib {
template <typename T> class List {
public:
    template <typename U> void each(U);
    static List *head;
    const T *find(const T &) const;
};
template <bool B, char C> struct Flags {
    static int count;
};
} // namespace lib

void f_list_ref(const lib::List<int> *const &);
void f_volatile_pointer(volatile int *, int *volatile);
void f_wide(const wchar_t *, signed char *);
void f_varargs_callback(bool (*)(const char *, ...));
void f_big_numbers(Fixed<1000000> *, Fixed<-1> *, Fixed<255> *);
void f_flags(lib::Flags<true, 'a'> *);
void f_nested_lists(lib::List<lib::List<Point>> &, lib::List<Point *> *);

int use_everything() {
    int sum = c_function(1) + c_stdcall(1, 2, 3) + c_fastcall(1, 2) + c_data;
    f_void();
    sum += f_int(2);
    f_two(1, 2);
    f_pointers(&sum, &sum);
    f_const_char("x");
    f_const_pointer(&sum);
    f_reference(sum);
    f_const_reference(sum);
    f_varargs(1, 2, 3);
    f_callback(nullptr);
    f_function_pointer(nullptr);
    f_pointer_pointer(nullptr);
    f_double(1.0, 2.0f, 3.0L);
    f_bool(true, L'x');
    f_longlong(1, 2);
    f_unsigned(1, 2, 3, 4);
    f_stdcall(1);
    f_fastcall(1);
    sum += *f_returns_pointer() + *f_returns_const_char();
    Point p{1, 2};
    f_struct(p);
    f_struct_pointer(&p);
    f_struct_ref(p);
    f_union(Value{});
    f_enum(Red);
    f_enum_class(Shape::Circle);
    sum += f_returns_struct().x;
    outer::inner::nested();
    sum += outer::inner::nested_data;
    outer::inner::Thing thing;
    thing.method();
    outer::in_outer(&thing);

    Base b;
    Base c(b);
    b.virtual_method();
    sum += b.const_method();
    static_cast<volatile Base &>(b).volatile_method();
    sum += Base::static_method(1) + Base::static_data;
    b = c;
    sum += (b == c) + (b != c) + (b < c) + b[1] + b(1, 2);
    Base d = b + c;
    b += c;
    b -= c;
    b->virtual_method();
    (*b).virtual_method();
    ++b;
    b++;
    --b;
    b << 1;
    b >> 1;
    b <<= 1;
    b >>= 1;
    sum += !b;
    Base e = ~b;
    Base g = -b;
    b &= 1;
    b |= 1;
    b ^= 1;
    b %= 1;
    b /= 1;
    b *= 1;
    sum += (b && c) + (b || c);
    b, 1;
    sum += static_cast<int>(b);
    sum += *static_cast<const char *>(b);
    Base *heap = new Base;
    delete heap;
    Base *array = new Base[2];
    delete[] array;
    Derived derived;
    derived.virtual_method();
    Base *poly = &derived;
    sum += &typeid(*poly) == &typeid(Derived);

    Box<int> box;
    sum += box.get();
    box.set(1);
    sum += Box<int>::shared;
    Box<Base> base_box;
    base_box.get();
    f_box(box);
    f_box_pointer(nullptr);
    f_nested_box(Box<Box<int>>());
    f_pair(nullptr);
    Pair<Box<int>, Box<long>> *pair_of_boxes = nullptr;
    f_pair_of_boxes(*pair_of_boxes);
    Pair<int, double> pair;
    pair.swap(pair);
    f_fixed(nullptr);
    f_fixed_zero(nullptr);
    f_fixed_negative(nullptr);
    Fixed<16> fixed;
    sum += fixed.size();
    sum += maximum(1, 2);
    sum += static_cast<int>(maximum(1.0, 2.0));
    sum += maximum<char>('a', 'b');
    f_repeat(nullptr, nullptr, nullptr, nullptr);
    f_many(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Both both;
    both.right();
    Outer outer_object;
    Outer::Inner *made = Outer::Inner::make(outer_object);
    made->g();
    outer_object.use(Outer::On, *made);
    AtAddress<&global_int> at;
    sum += at.read();
    Array<char, 8> chars;
    sum += *chars.begin();
    f_member_pointer(nullptr);
    f_member_function_pointer(nullptr);
    f_array_pointer(nullptr);
    int grid[3][4];
    f_array_reference(grid);
    f_at_address(nullptr);
    f_array_template(chars, nullptr);
    f_returns_callback(1)(2);
    f_function_reference(*f_returns_callback(2));
    f_const_volatile(nullptr, nullptr, nullptr);
    f_pointer_to_const_pointer(nullptr);
    f_many_types(1, 2, 3, 4, 5, 6, 7, 8);
    f_ten_classes(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
    lib::List<int> list;
    list.each(1);
    list.each('c');
    sum += *list.find(1) + (lib::List<int>::head != nullptr) + lib::Flags<true, 'a'>::count;
    f_list_ref(&list);
    f_volatile_pointer(nullptr, nullptr);
    f_wide(nullptr, nullptr);
    f_varargs_callback(nullptr);
    f_big_numbers(nullptr, nullptr, nullptr);
    f_flags(nullptr);
    lib::List<lib::List<Point>> *lists = nullptr;
    f_nested_lists(*lists, nullptr);
    static int local_counter;
    return sum + local_counter++ + global_int + *global_pointer_to_const + global_volatile_char;
}

void Base::protected_method() {}
void Base::private_method(Base *, Base *) {}
int Base::protected_static;
char Base::private_static;
Base::~Base() {}
void Base::virtual_method() {}
