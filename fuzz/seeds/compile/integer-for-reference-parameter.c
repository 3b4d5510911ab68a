/* Passes integer 0 to a reference template parameter that initialises an enumerator. */
template <int &a> struct b { enum { c = a }; }; int x = b<0>::c;
