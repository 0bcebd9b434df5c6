// Test-only control: loads each library named on its command line the naive way (by bare name,
// the program's own folder searched first), as an unprotected program would.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  int missing = 0;
  for (int i = 1; i < argc; i++)
    if (!LoadLibraryW(argv[i])) missing++;
  return missing;
}
