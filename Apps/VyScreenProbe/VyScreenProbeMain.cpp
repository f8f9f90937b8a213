// Prints the screen size Windows reports, "<width> <height>", after asking for the desktop
// window: under Wine that starts the desktop process and waits for it, and that process
// takes the X display's size. A program that asks for the screen before it has done so
// gets Wine's default of 1024 x 768, so the GUI checks run this until it prints their
// display's size before they start the program they check (scripts/wine-screen-ready.sh).
#include <windows.h>

#include <cstdio>

int main()
{
    if (!GetDesktopWindow())
        return 1;
    std::printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
}
