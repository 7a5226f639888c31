// What a window toolkit shows of Form1: the list box and the progress bar as they change, the
// button's clicks and the user's request to close, all through this view.
#pragma once

#include <functional>

#include "app/Controls.h"

class TFormView : public TListBoxView, public TProgressBarView {
 public:
  // Raised by a click of the button.
  std::function<void()> OnButtonClick;
  // Asked when the user closes the window: true lets it close at once.
  std::function<bool()> OnCloseQuery;
  // Raised once the window is gone.
  std::function<void()> OnClosed;

  virtual void Show() = 0;
  // Destroys the window (OnClosed follows).
  virtual void Close() = 0;
};
