#include "platform/gtk/GtkMainWindow.h"

TGtkMainWindow::TGtkMainWindow(std::string AStartPageUrl) : view_(Form1Description), form_(std::move(AStartPageUrl)) {
  form_.ListBox1.SetView(&view_);
  form_.ProgressBar1.SetView(&view_);
  view_.OnButtonClick = [this] {
    if (form_.Button1.OnClick) form_.Button1.OnClick(form_);
  };
  view_.OnCloseQuery = [this] { return form_.CloseQuery(); };
  form_.OnCloseNow = [this] { view_.Close(); };
  view_.OnClosed = [this] {
    form_.ListBox1.SetView(nullptr);
    form_.ProgressBar1.SetView(nullptr);
    if (OnClosed) OnClosed();
  };
}

TGtkMainWindow::~TGtkMainWindow() {
  // The form goes before the view: no callback of the view may reach it any more.
  view_.OnButtonClick = nullptr;
  view_.OnCloseQuery = nullptr;
  view_.OnClosed = nullptr;
}
