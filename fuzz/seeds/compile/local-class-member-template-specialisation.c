/* Explicitly specialises a member template inside a class local to a function. */
void l(){struct B{template<class T>int code(T){return 0;}template<>int code(int){return 1;}};}
