#include "platform/gtk/GtkFormView.h"

#include <string>

namespace {

// List items are 8-bit strings; GTK shows UTF-8. A valid UTF-8 item is shown as it is, any other
// item byte by byte as Latin-1, so every item is visible while the list keeps its exact bytes.
std::string DisplayText(std::string_view AItem) {
  if (g_utf8_validate(AItem.data(), static_cast<gssize>(AItem.size()), nullptr)) return std::string(AItem);
  std::string text;
  text.reserve(AItem.size() * 2);
  for (unsigned char c : AItem) {
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

void Place(GtkFixed* AFixed, GtkWidget* AWidget, const TControlBounds& ABounds) {
  gtk_widget_set_size_request(AWidget, ABounds.Width, ABounds.Height);
  gtk_fixed_put(AFixed, AWidget, ABounds.Left, ABounds.Top);
}

GtkCssProvider* ProviderOf(const std::string& ACss) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, ACss.c_str(), -1, nullptr);
  return provider;
}

void ApplyFont(GtkWidget* AWindow, const TFormDescription& ADescription) {
  const int pixels = ADescription.FontHeight < 0 ? -ADescription.FontHeight : ADescription.FontHeight;
  GtkCssProvider* provider = ProviderOf("* { font-family: \"" + std::string(ADescription.FontName) +
                                        "\", sans-serif; font-size: " + std::to_string(pixels) + "px; }");
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(AWindow), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// Rules for one widget's own node. The theme's minimum sizes and spacings would otherwise let the
// controls grow past their stored bounds (a button of 78 x 34, list rows of 18 px).
void ApplyOwnStyle(GtkWidget* AWidget, const std::string& ACss) {
  GtkCssProvider* provider = ProviderOf(ACss);
  gtk_style_context_add_provider(gtk_widget_get_style_context(AWidget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

TGtkFormView::TGtkFormView(const TFormDescription& ADescription) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), std::string(ADescription.Caption).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), ADescription.Bounds.Width, ADescription.Bounds.Height);
  gtk_window_move(GTK_WINDOW(window_), ADescription.Bounds.Left, ADescription.Bounds.Top);
  ApplyFont(window_, ADescription);
  clientArea_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window_), clientArea_);
  GtkFixed* fixed = GTK_FIXED(clientArea_);

  // Children are added in tab order: list box, button, progress bar.
  items_ = gtk_list_store_new(1, G_TYPE_STRING);
  list_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(items_));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list_), FALSE);
  // A row is as high as the taller of its cell and the (unused) expander, plus the separator.
  ApplyOwnStyle(list_, "treeview { -GtkTreeView-vertical-separator: 0; -GtkTreeView-expander-size: 0; }");
  GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
  g_object_set(renderer, "height", ADescription.ListBoxItemHeight, "ypad", 0, nullptr);
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(list_), -1, nullptr, renderer, "text", 0, nullptr);
  // Every row is one item height high and the one column as wide as the list, as in a list box, so
  // the view measures no row's text: a page of 100,000 links fills the list in a fraction of a
  // second instead of keeping the window busy for seconds measuring each row. An item wider than
  // the list is cut at its edge.
  GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(list_), 0);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(list_), TRUE);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroller), list_);
  Place(fixed, scroller, ADescription.ListBoxBounds);

  button_ = gtk_button_new_with_label(std::string(ADescription.ButtonCaption).c_str());
  ApplyOwnStyle(button_, "button { min-width: 0; min-height: 0; padding: 0; }");
  Place(fixed, button_, ADescription.ButtonBounds);

  progress_ = gtk_progress_bar_new();
  Place(fixed, progress_, ADescription.ProgressBarBounds);

  g_signal_connect(button_, "clicked", G_CALLBACK(ButtonClicked), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(DeleteRequested), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(Destroyed), this);
}

TGtkFormView::~TGtkFormView() {
  if (window_) gtk_widget_destroy(window_);
  g_object_unref(items_);
}

void TGtkFormView::Show() {
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(list_);  // the first control in tab order has the focus
}

void TGtkFormView::Close() {
  if (window_) gtk_widget_destroy(window_);
}

int TGtkFormView::RowCount() const {
  return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(items_), nullptr);
}

void TGtkFormView::ShowAppendedItem(std::string_view AItem) {
  GtkTreeIter row;
  gtk_list_store_append(items_, &row);
  gtk_list_store_set(items_, &row, 0, DisplayText(AItem).c_str(), -1);
}

void TGtkFormView::ShowProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition) {
  if (!progress_) return;
  const double range = static_cast<double>(AMax) - AMin;
  const double fraction = range > 0 ? (static_cast<double>(APosition) - AMin) / range : 0.0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), fraction);
}

void TGtkFormView::ButtonClicked(GtkButton*, gpointer AView) {
  auto* view = static_cast<TGtkFormView*>(AView);
  if (view->OnButtonClick) view->OnButtonClick();
}

gboolean TGtkFormView::DeleteRequested(GtkWidget*, GdkEvent*, gpointer AView) {
  auto* view = static_cast<TGtkFormView*>(AView);
  const bool mayClose = !view->OnCloseQuery || view->OnCloseQuery();
  return mayClose ? FALSE : TRUE;  // TRUE keeps the window for now
}

void TGtkFormView::Destroyed(GtkWidget*, gpointer AView) {
  auto* view = static_cast<TGtkFormView*>(AView);
  view->window_ = nullptr;
  view->clientArea_ = nullptr;
  view->button_ = nullptr;
  view->progress_ = nullptr;
  view->list_ = nullptr;
  if (view->OnClosed) view->OnClosed();
}
