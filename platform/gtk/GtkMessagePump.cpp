/*
 * Dispatches pending events of the default GLib main context, which a null context argument
 * selects, one iteration at a time.
 */
#include "platform/gtk/GtkMessagePump.h"

#include <gtk/gtk.h>

void TGtkMessagePump::ProcessMessages() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

bool TGtkMessagePump::MessageWaiting() {
  return g_main_context_pending(nullptr) != FALSE;
}

void TGtkMessagePump::HandleMessage() {
  g_main_context_iteration(nullptr, FALSE);
}
