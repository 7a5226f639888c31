/*
 * Wires a view and a form together through callbacks that hold plain references, so both must
 * outlive the binding or be unbound first.
 */
#include "app/MainWindow.h"

void BindFormView(TFormView& AView, TForm1& AForm, std::function<void()> AClosed) {
  AForm.ListBox1.SetView(&AView);
  AForm.ProgressBar1.SetView(&AView);
  AView.OnButtonClick = [&AForm] {
    // Looked up at each click, so a handler set after binding still runs.
    if (AForm.Button1.OnClick) AForm.Button1.OnClick(AForm);
  };
  AView.OnCloseQuery = [&AForm] { return AForm.CloseQuery(); };
  AForm.OnCloseNow = [&AView] { AView.Close(); };
  AView.OnClosed = [&AForm, closed = std::move(AClosed)] {
    AForm.ListBox1.SetView(nullptr);
    AForm.ProgressBar1.SetView(nullptr);
    if (closed) closed();
  };
}

void UnbindFormView(TFormView& AView) {
  AView.OnButtonClick = nullptr;
  AView.OnCloseQuery = nullptr;
  AView.OnClosed = nullptr;
}
