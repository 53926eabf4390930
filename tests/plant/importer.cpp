// A program that imports the common controls library the way setup.exe once
// did, through its import table. Beside a planted comctl32.dll it shows that
// the planting works in the test's environment, so a run of setup.exe that
// leaves no marker means something.
#include <windows.h>

#include <commctrl.h>

int main()
{
    ::InitCommonControls();
    return 0;
}
