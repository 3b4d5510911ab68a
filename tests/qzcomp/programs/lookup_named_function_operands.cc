// Functions and arrays named as operands: an operator function takes them
// as written, bound to a reference parameter.
extern "C" int printf(const char *, ...);

int seven() { return 7; }
int nine() { return 9; }

struct Sink {
    int last;
};
// Reference to function: the operand must not decay before the match.
int operator<<(Sink &s, int (&f)()) { return s.last = f(); }
template <class T> int operator>>(T &s, int (&f)()) { return s.last = f() * 10; }
// An array as well: its bound is part of the parameter's type.
int operator<<(Sink &s, const char (&text)[4]) { return s.last = int(sizeof text) + text[0]; }

int main()
{
    Sink s = {0};
    int a = s << seven;
    int b = s >> nine;
    printf("%d %d %d\n", a, b, s.last);
    char word[4] = {'w', 0, 0, 0};
    printf("%d %d\n", s << "abc", s << word);
    return 0;
}
