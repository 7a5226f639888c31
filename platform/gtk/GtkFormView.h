// The main window built with GTK 3 from the stored form description: a fixed layout holding the
// list box (a one-column tree view), the push button and the progress bar at their positions.
#pragma once

#include <gtk/gtk.h>

#include "app/FormDescription.h"
#include "app/FormView.h"

class TGtkFormView : public TFormView {
 public:
  explicit TGtkFormView(const TFormDescription& ADescription);
  ~TGtkFormView() override;
  TGtkFormView(const TGtkFormView&) = delete;
  TGtkFormView& operator=(const TGtkFormView&) = delete;

  void Show() override;
  void Close() override;
  bool IsOpen() const { return window_ != nullptr; }
  GtkWidget* Window() const { return window_; }
  // The window's client area: the controls' positions count from its corner.
  GtkWidget* ClientArea() const { return clientArea_; }
  GtkWidget* Button() const { return button_; }
  // The list box's rows; its frame (the scrolled window around it) holds the stored bounds.
  GtkWidget* List() const { return list_; }
  GtkWidget* ProgressBar() const { return progress_; }
  // The number of rows the list box shows.
  int RowCount() const;

  void ShowAppendedItem(std::string_view AItem) override;
  void ShowProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition) override;

 private:
  static void ButtonClicked(GtkButton*, gpointer AView);
  static gboolean DeleteRequested(GtkWidget*, GdkEvent*, gpointer AView);
  static void Destroyed(GtkWidget*, gpointer AView);

  GtkWidget* window_ = nullptr;
  GtkWidget* clientArea_ = nullptr;
  GtkWidget* button_ = nullptr;
  GtkWidget* list_ = nullptr;
  GtkWidget* progress_ = nullptr;
  GtkListStore* items_ = nullptr;
};
