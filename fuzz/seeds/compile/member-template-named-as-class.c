/* Nests a member template that reuses its enclosing class template's name. */
template <class T> struct b { template <class U> struct b { T x; }; };
