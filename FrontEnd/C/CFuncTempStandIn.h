// stand-in until the statement code lands: a compiler temporary local.
#pragma once

struct Object;
struct Type;

Object *CFunc_NewTemporaryLocal(Type *type);
