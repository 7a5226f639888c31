// The window program's main window on GTK 3.
#pragma once

#include "app/MainWindow.h"
#include "platform/gtk/GtkFormView.h"

using TGtkMainWindow = TMainWindow<TGtkFormView>;
