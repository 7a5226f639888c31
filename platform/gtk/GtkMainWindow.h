// The window program's main window: the GTK view of Form1 wired to the window's logic. Closing the
// window while a harvest runs ends the harvest first; the window then goes and OnClosed follows.
#pragma once

#include <functional>
#include <string>

#include "app/Unit1.h"
#include "platform/gtk/GtkFormView.h"

class TGtkMainWindow {
 public:
  // The toolkit's message pump must be installed (SetApplicationPump) before the window is made.
  explicit TGtkMainWindow(std::string AStartPageUrl = std::string(StartPageUrl));
  ~TGtkMainWindow();
  TGtkMainWindow(const TGtkMainWindow&) = delete;
  TGtkMainWindow& operator=(const TGtkMainWindow&) = delete;

  void Show() { view_.Show(); }
  TForm1& Form() { return form_; }
  TGtkFormView& View() { return view_; }
  // Raised once the window is gone (the program leaves its main loop then).
  std::function<void()> OnClosed;

 private:
  TGtkFormView view_;
  TForm1 form_;
};
