/* Redeclares a plain member function with template arguments and no parameter list. */
template<class T> struct A { void f(); }; template<class T> void A<T>::f<T>;
