/* The port forms, compiled only: they trap under Wine. */
#include <conio.h>

int ports(unsigned short port, int value)
{
    int r = _inp(0x80) + _inpw(0x100) + (int)_inpd(port);
    _outp(0x80, value);
    _outpw(port, (unsigned short)value);
    _outpd(0x300, (unsigned long)value);
    return r;
}
