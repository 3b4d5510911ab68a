// The importer plug-ins the compiler program carries beside its compiler:
// their tables, with the version, file-type and object-code records that
// the tool glue gives them.
#pragma once

// Registers the object, library and DLL importers, in that order; false at
// the first that fails.
bool CompImporters_Register();
