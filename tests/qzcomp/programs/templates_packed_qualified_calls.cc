// Members named through a class-template id of a function template's own
// parameter, in bodies read where they are defined: each instance calls
// the member of the specialisation its argument chooses, not the
// template's own.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);
template <class T> struct Kind {
    static const char *name() { return "plain"; }
    static const int rank = 0;
};
template <class T> struct Kind<T *> {
    static const char *name() { return "pointer"; }
    static const int rank = 1;
};
template <> struct Kind<char> {
    static const char *name() { return "char"; }
    static const int rank = 2;
};
template <class T> const char *kind(T) { return Kind<T>::name(); }
template <class T> int rank(T) { return Kind<T>::rank * 10 + Kind<T *>::rank; }
int main()
{
    int i = 0;
    printf("%s %s %s\n", kind(i), kind(&i), kind('c'));
    printf("%d %d %d\n", rank(i), rank(&i), rank('c'));
    return 0;
}
