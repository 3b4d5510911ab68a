/* Initialises an integer constant with a type made from a template template parameter. */
template <template <class> class a> struct b { static const int v = a<int>; };
