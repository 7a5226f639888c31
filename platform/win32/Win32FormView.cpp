#include "platform/win32/Win32FormView.h"

#include <commctrl.h>

#include <string>
#include <system_error>

#include "platform/win32/Win32MessagePump.h"

namespace {

constexpr const char* WindowClass = "TForm1";
// Control identifiers; none is IDOK or IDCANCEL, which the dialog manager sends for Enter and Esc.
constexpr int ListBoxId = 100;
constexpr int ButtonId = 101;
constexpr int ProgressBarId = 102;

ATOM RegisterFormClass(WNDPROC AProcedure) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = AProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClass;
  return RegisterClassExA(&windowClass);
}

int CALLBACK NoteFontFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM AFound) {
  *reinterpret_cast<bool*>(AFound) = true;
  return 0;  // one is enough
}

// The description's font when the system has it, otherwise none.
HFONT MakeDescribedFont(const TFormDescription& ADescription) {
  if (!SystemHasFont(ADescription.FontName)) return nullptr;
  LOGFONTA wanted{};
  wanted.lfHeight = ADescription.FontHeight;
  wanted.lfCharSet = DEFAULT_CHARSET;
  ADescription.FontName.copy(wanted.lfFaceName, ADescription.FontName.size());
  return CreateFontIndirectA(&wanted);
}

}  // namespace

bool SystemHasFont(std::string_view AName) {
  if (AName.size() >= LF_FACESIZE) return false;
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  AName.copy(wanted.lfFaceName, AName.size());
  bool found = false;
  const HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(screen, &wanted, NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

TWin32FormView::TWin32FormView(const TFormDescription& ADescription) {
  static const ATOM registered = RegisterFormClass(&WindowProcedure);
  (void)registered;  // a failed registration shows as a failed creation
  const TControlBounds& bounds = ADescription.Bounds;
  // The outer size and position are the description's; the controls' are relative to the client area.
  window_ = CreateWindowExA(0, WindowClass, std::string(ADescription.Caption).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                            nullptr, nullptr, GetModuleHandleA(nullptr), this);
  if (window_ == nullptr)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWindowEx");

  // Created in tab order: list box, button, progress bar.
  list_ = MakeControl("LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE,
                      ADescription.ListBoxBounds, ListBoxId);
  button_ = MakeControl("BUTTON", std::string(ADescription.ButtonCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0,
                        ADescription.ButtonBounds, ButtonId);
  progress_ = MakeControl(PROGRESS_CLASSA, "", 0, 0, ADescription.ProgressBarBounds, ProgressBarId);

  font_ = MakeDescribedFont(ADescription);
  const HGDIOBJ font = font_ != nullptr ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT);
  for (HWND control : {window_, list_, button_, progress_}) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // After the font, which sets an item height of its own.
  SendMessageA(list_, LB_SETITEMHEIGHT, 0, ADescription.ListBoxItemHeight);
  ShowProgress(0, 100, 0);
}

TWin32FormView::~TWin32FormView() {
  if (window_ != nullptr) {
    // Gone without the callbacks: whoever destroys the view has stopped listening.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

HWND TWin32FormView::MakeControl(const char* AClass, const char* AText, DWORD AStyle, DWORD AExStyle,
                                 const TControlBounds& ABounds, int AId) {
  return CreateWindowExA(AExStyle, AClass, AText, WS_CHILD | WS_VISIBLE | AStyle, ABounds.Left, ABounds.Top,
                         ABounds.Width, ABounds.Height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)),
                         GetModuleHandleA(nullptr), nullptr);
}

void TWin32FormView::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetFocus(list_);  // the first control in tab order has the focus
}

void TWin32FormView::Close() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void TWin32FormView::ShowAppendedItem(std::string_view AItem) {
  if (list_ == nullptr) return;
  // The list shows the item's bytes in the ANSI code page, up to any zero byte in it.
  SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(AItem).c_str()));
}

void TWin32FormView::ShowProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition) {
  if (progress_ == nullptr) return;
  SendMessageA(progress_, PBM_SETRANGE32, static_cast<WPARAM>(AMin), static_cast<LPARAM>(AMax));
  SendMessageA(progress_, PBM_SETPOS, static_cast<WPARAM>(APosition), 0);
}

LRESULT CALLBACK TWin32FormView::WindowProcedure(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == WM_NCCREATE) {
    // The view arrives with the window's creation; from here on the window's messages reach it.
    auto* view = static_cast<TWin32FormView*>(reinterpret_cast<CREATESTRUCTA*>(ALParam)->lpCreateParams);
    view->window_ = AWindow;
    SetWindowLongPtrA(AWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  }
  auto* view = reinterpret_cast<TWin32FormView*>(GetWindowLongPtrA(AWindow, GWLP_USERDATA));
  if (view != nullptr) {
    try {
      LRESULT result = 0;
      if (view->Handle(AMessage, AWParam, result)) return result;
    } catch (...) {
      // No C++ exception may unwind through the system's frames.
      KeepWindowException();
      return 0;
    }
  }
  return DefWindowProcA(AWindow, AMessage, AWParam, ALParam);
}

bool TWin32FormView::Handle(UINT AMessage, WPARAM AWParam, LRESULT& VResult) {
  VResult = 0;
  switch (AMessage) {
    case WM_COMMAND:
      if (LOWORD(AWParam) != ButtonId || HIWORD(AWParam) != BN_CLICKED) return false;
      if (OnButtonClick) OnButtonClick();
      return true;
    case WM_CLOSE:
      if (!OnCloseQuery || OnCloseQuery()) DestroyWindow(window_);
      return true;
    case WM_DESTROY:
      SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
      window_ = list_ = button_ = progress_ = nullptr;
      if (OnClosed) OnClosed();
      return true;
    default:
      return false;
  }
}
