// The exports may see the Windows API: allowed.
#include <windows.h>
