#include "Src/CLFileOps.h"

// Until object data is written and compared, nothing on disk counts as
// current: the file is always sent to its plug-in.
bool ObjectDataMatchesDisk(File *)
{
    return false;
}
