// Function-template instances named by explicit template arguments where
// no target type chooses among the template's instances: as operands of
// ?: next to a plain function, under sizeof, and cast before the call.
extern "C" int printf(const char *, ...);
int plain(int) { return 9; }
template <class T> int width(T) { return int(sizeof(T)); }
int main(int argc, char **)
{
    int (*p)(int) = argc ? &width<int> : &plain;
    int (*q)(int) = argc > 5 ? plain : width<int>;
    int (*r)(int) = argc ? plain : width<int>;
    printf("%d %d %d %d\n", p(0), q(0), r(0), int(sizeof(&width<char>)));
    printf("%d\n", ((int (*)(short))(argc > 5 ? 0 : &width<short>))(0));
    return 0;
}
