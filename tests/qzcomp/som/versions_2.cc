// The class as the program holds it, at version 3.1.
#include "widget.hh"
#pragma SOMClassVersion(Widget, 3, 1)

Widget::Widget() { printf("Widget made\n"); }
long Widget::value(Environment *) { return 31; }
Widget *made() { return new Widget; }
