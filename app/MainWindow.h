// The window program's main window: a toolkit's view of Form1 (built from the stored description)
// wired to the window's logic. Closing the window while a harvest runs ends the harvest first; the
// window then goes and OnClosed follows.
#pragma once

#include <functional>
#include <string>

#include "app/FormDescription.h"
#include "app/FormView.h"
#include "app/Unit1.h"

// Joins AView and AForm: the view's click and close go to the form, the form's controls show in
// the view, and AClosed runs once the view's window is gone.
void BindFormView(TFormView& AView, TForm1& AForm, std::function<void()> AClosed);
// Cuts every link BindFormView made from the view, so that nothing of it reaches the form.
void UnbindFormView(TFormView& AView);

// TView: a TFormView built from a TFormDescription. The toolkit's message pump must be installed
// (SetApplicationPump) before the window is made.
template <class TView>
class TMainWindow {
 public:
  explicit TMainWindow(std::string AStartPageUrl = std::string(StartPageUrl))
      : view_(Form1Description), form_(std::move(AStartPageUrl)) {
    BindFormView(view_, form_, [this] {
      if (OnClosed) OnClosed();
    });
  }
  // The form goes before the view: no callback of the view may reach it any more.
  ~TMainWindow() { UnbindFormView(view_); }
  TMainWindow(const TMainWindow&) = delete;
  TMainWindow& operator=(const TMainWindow&) = delete;

  void Show() { view_.Show(); }
  TForm1& Form() { return form_; }
  TView& View() { return view_; }
  // Raised once the window is gone (the program leaves its message loop then).
  std::function<void()> OnClosed;

 private:
  TView view_;
  TForm1 form_;
};
