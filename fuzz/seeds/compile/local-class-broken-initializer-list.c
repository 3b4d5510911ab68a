template<class>struct B{};struct S{S():){}0;;struct F:B<n>{F():x<n>(){}
