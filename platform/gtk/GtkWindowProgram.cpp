// The window program on GTK 3: Form1 in a GTK window, until the window is closed.
#include "app/WindowProgram.h"

#include <gtk/gtk.h>

#include "platform/gtk/GtkMainWindow.h"
#include "platform/gtk/GtkMessagePump.h"

int RunWindowProgram(int argc, char** argv) {
  gtk_init(&argc, &argv);
  TGtkMessagePump pump;
  SetApplicationPump(&pump);
  {
    TGtkMainWindow window;
    window.OnClosed = [] { gtk_main_quit(); };
    window.Show();
    gtk_main();
  }
  SetApplicationPump(nullptr);
  return 0;
}
