// The main window built with Win32 from the stored form description: a top-level window of the
// button-face colour holding the list box (a LISTBOX of exactly the stored height), the push button
// and the comctl32 progress bar at their positions, created in tab order, in the description's font
// where the system has that font.
#pragma once

#include <windows.h>

#include <string_view>

#include "app/FormDescription.h"
#include "app/FormView.h"

// Whether the system has a font of that face name, in any character set.
bool SystemHasFont(std::string_view AName);

class TWin32FormView : public TFormView {
 public:
  // The common controls must be initialised (InitCommonControlsEx with the progress bar class).
  explicit TWin32FormView(const TFormDescription& ADescription);
  ~TWin32FormView() override;
  TWin32FormView(const TWin32FormView&) = delete;
  TWin32FormView& operator=(const TWin32FormView&) = delete;

  void Show() override;
  void Close() override;
  bool IsOpen() const { return window_ != nullptr; }
  HWND Window() const { return window_; }
  HWND List() const { return list_; }
  HWND Button() const { return button_; }
  HWND ProgressBar() const { return progress_; }

  void ShowAppendedItem(std::string_view AItem) override;
  void ShowProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition) override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  // The window's own messages; false leaves a message to the default procedure.
  bool Handle(UINT AMessage, WPARAM AWParam, LRESULT& VResult);
  HWND MakeControl(const char* AClass, const char* AText, DWORD AStyle, DWORD AExStyle, const TControlBounds& ABounds,
                   int AId);

  HWND window_ = nullptr;
  HWND list_ = nullptr;
  HWND button_ = nullptr;
  HWND progress_ = nullptr;
  HFONT font_ = nullptr;  // made for the window when the system has the description's font
};
