/* Defines a struct inside the parameter list of a function template. */
template <class T> int f(struct s { int b; } x);
