// The window program: Form1 in a GTK 3 window, until the window is closed.
#include <gtk/gtk.h>

#include "platform/gtk/GtkMainWindow.h"
#include "platform/gtk/GtkMessagePump.h"

int main(int argc, char** argv) {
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
