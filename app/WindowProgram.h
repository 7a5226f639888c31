// The window program's body, given by the window toolkit's layer: Form1 in a window of that
// toolkit, its messages processed until the window is closed. Gives the program's exit status.
#pragma once

int RunWindowProgram(int argc, char** argv);
