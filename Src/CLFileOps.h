// Per-file actions of the compile phase and the files they write.
//
// Only the object-data check the compile request needs is here so far.
#pragma once

struct File;

// Whether the object file on disk holds the file's current object data.
bool ObjectDataMatchesDisk(File *file);
