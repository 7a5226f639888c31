// The Win32 window under a real display (Wine on Xvfb in the test command): the stored layout, tab
// order and font, a click against a local server, and a close while the harvest's read is stalled.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/LinkHarvest.h"
#include "connection/IdComponent.h"
#include "platform/win32/Win32MainWindow.h"
#include "platform/win32/Win32MessagePump.h"
#include "tests/support/OneRequestServer.h"

namespace {

const char* const Page =
    "<html><a href='http://one.test/' class='x'>1</a> <a href=/local>2</a>"
    " <a href=\"https://two.test/a\" title=\"t\">3</a></html>";

std::string Reply(const std::string& ABody) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ABody.size()) + "\r\n\r\n" + ABody;
}

// AControl's place in AWindow's client area.
TControlBounds BoundsIn(HWND AWindow, HWND AControl) {
  RECT r;
  GetWindowRect(AControl, &r);
  MapWindowPoints(nullptr, AWindow, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void ExpectBounds(const TControlBounds& AActual, const TControlBounds& AExpected, const char* AName) {
  EXPECT_EQ(AActual.Left, AExpected.Left) << AName;
  EXPECT_EQ(AActual.Top, AExpected.Top) << AName;
  EXPECT_EQ(AActual.Width, AExpected.Width) << AName;
  EXPECT_EQ(AActual.Height, AExpected.Height) << AName;
}

std::string TextOf(HWND AWindow) {
  char text[256] = {};
  GetWindowTextA(AWindow, text, sizeof text);
  return text;
}

class Win32Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
  }
  void SetUp() override { SetApplicationPump(&pump_); }
  void TearDown() override { SetApplicationPump(nullptr); }

  TIdComponent keeper_;  // the stack for the servers, before the window's client exists
  TWin32MessagePump pump_;
};

}  // namespace

TEST_F(Win32Window, OpensAsForm1WithTheStoredLayoutTabOrderAndFont) {
  TWin32MainWindow window("http://127.0.0.1:9/");
  window.Show();
  pump_.ProcessMessages();
  const TWin32FormView& view = window.View();
  const TFormDescription& stored = Form1Description;

  EXPECT_EQ(TextOf(view.Window()), "Form1");
  RECT outer;
  GetWindowRect(view.Window(), &outer);
  ExpectBounds({outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top}, stored.Bounds, "Form1");
  // The list keeps the stored height exactly instead of a whole number of items.
  ExpectBounds(BoundsIn(view.Window(), view.List()), stored.ListBoxBounds, "ListBox1");
  ExpectBounds(BoundsIn(view.Window(), view.Button()), stored.ButtonBounds, "Button1");
  ExpectBounds(BoundsIn(view.Window(), view.ProgressBar()), stored.ProgressBarBounds, "ProgressBar1");
  EXPECT_EQ(SendMessageA(view.List(), LB_GETITEMHEIGHT, 0, 0), stored.ListBoxItemHeight);
  EXPECT_EQ(SendMessageA(view.List(), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(TextOf(view.Button()), "Button1");
  char progressClass[64] = {};
  GetClassNameA(view.ProgressBar(), progressClass, sizeof progressClass);
  EXPECT_STREQ(progressClass, PROGRESS_CLASSA);
  PBRANGE range{};
  SendMessageA(view.ProgressBar(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
  EXPECT_EQ(SendMessageA(view.ProgressBar(), PBM_GETPOS, 0, 0), 0);

  // The list, first in tab order, has the focus; Tab goes through the dialog manager to the button.
  EXPECT_EQ(GetFocus(), view.List());
  PostMessageA(view.List(), WM_KEYDOWN, VK_TAB, 0);
  pump_.ProcessMessages();
  EXPECT_EQ(GetFocus(), view.Button());

  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(view.Button(), WM_GETFONT, 0, 0)), sizeof font, &font);
  if (SystemHasFont(stored.FontName)) {
    EXPECT_EQ(std::string_view(font.lfFaceName), stored.FontName);
    EXPECT_EQ(font.lfHeight, stored.FontHeight);
  } else {
    LOGFONTA fallback{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
    EXPECT_STREQ(font.lfFaceName, fallback.lfFaceName);
  }
}

TEST_F(Win32Window, AClickListsTheLinksAndMovesTheBar) {
  TOneRequestServer server(
      [](TIdSocketHandle& APeer, const TOneRequestServer::TWaitForEnd&) { SendAll(APeer, Reply(Page)); });
  TWin32MainWindow window(server.Url());
  window.Show();
  SendMessageA(window.View().Button(), BM_CLICK, 0, 0);  // the harvest runs inside the click

  const HWND list = window.View().List();
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  const std::vector<std::string> expected{"'http://one.test/' ", "\"https://two.test/a\" "};
  for (int i = 0; i < 2; ++i) {
    char item[256] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(item, expected[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(window.Form().ListBox1.Items(), expected);
  // Three anchors met, two listed.
  PBRANGE range{};
  SendMessageA(window.View().ProgressBar(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iHigh, 3);
  EXPECT_EQ(SendMessageA(window.View().ProgressBar(), PBM_GETPOS, 0, 0), 2);
}

TEST_F(Win32Window, ClosingDuringAStalledReadEndsTheHarvestAndTheWindow) {
  const DWORD testThread = GetCurrentThreadId();
  std::atomic<HWND> target = nullptr;
  std::atomic<bool> gaveUp = false;
  // The server takes the request, has the window closed and never answers; should the close not end
  // the harvest in 10 s, it gives up, and the test's message loop ends all the same.
  TOneRequestServer server([&](TIdSocketHandle&, const TOneRequestServer::TWaitForEnd& AWaitForEnd) {
    PostMessageA(target.load(), WM_CLOSE, 0, 0);
    if (AWaitForEnd(std::chrono::seconds(10))) return;
    gaveUp = true;
    PostThreadMessageA(testThread, WM_QUIT, 0, 0);
  });
  TWin32MainWindow window(server.Url());
  bool closed = false;
  window.OnClosed = [&] {
    closed = true;
    PostQuitMessage(0);
  };
  target = window.View().Window();
  window.Show();
  PostMessageA(window.View().Button(), BM_CLICK, 0, 0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchWindowMessage(msg);

  EXPECT_TRUE(closed);
  EXPECT_FALSE(gaveUp);
  EXPECT_FALSE(window.View().IsOpen());
  EXPECT_FALSE(window.Form().Harvesting());
  EXPECT_EQ(window.Form().ListBox1.Count(), 0);
}
