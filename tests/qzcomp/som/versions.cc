// A unit built against a later version of a class than the one the
// program holds: the run-time makes no object, and with the environment
// check on the creation reports it, through the checked creation or, with
// call optimisation, through the run-time's combined one.
#include "widget.hh"
#pragma SOMClassVersion(Widget, 4, 0)
#pragma SOMCheckEnvironment on

Widget *checked() { return new Widget; }

#pragma SOMCallOptimization on
Widget *combined() { return new Widget; }
#pragma SOMCallOptimization off

Widget *made();

int main()
{
    Environment ev = {0, 0};
    Widget *w = made();
    printf("made %ld\n", w->value(&ev));
    printf("checked %s\n", checked() ? "object" : "null");
    printf("combined %s\n", combined() ? "object" : "null");
    delete w;
    return 0;
}
