// Keeps the layer rule: the toolkit's files may reach every layer.
#include "app/Unit1.h"
#include "connection/IdAntiFreeze.h"
#include "platform/gtk/GtkMainWindow.h"
