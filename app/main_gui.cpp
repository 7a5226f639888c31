// The window program: Form1 in a window of the toolkit the program is built with.
#include "app/WindowProgram.h"

int main(int argc, char** argv) {
  return RunWindowProgram(argc, argv);
}
