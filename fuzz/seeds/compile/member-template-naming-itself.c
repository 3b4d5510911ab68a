/* Gives a member template a member of its own, still incomplete type. */
template <class T> struct b { template <class U> struct b { b x; }; };
struct c { struct c; };
