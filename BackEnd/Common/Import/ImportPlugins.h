// The plug-in tables of the object, library and DLL importers, with the
// version, file-type-mapping and object-flags records that both programs
// carrying them (qzcomp and qzlink) answer alike.
#pragma once

// Registers the three importers as compiler-linker plug-ins.
bool ImportPlugins_Register();
