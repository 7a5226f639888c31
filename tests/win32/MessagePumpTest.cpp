// The anti-freeze's three pump operations on the Win32 queue, and the way an exception of a window
// procedure comes back out of them without unwinding through the system.
#include "platform/win32/Win32MessagePump.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// A message-only window that counts the WM_APP messages it gets and raises for WM_APP + 1.
class MessagePump : public ::testing::Test {
 protected:
  static LRESULT CALLBACK Procedure(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
    try {
      if (AMessage == WM_APP) ++handled_;
      if (AMessage == WM_APP + 1) throw std::runtime_error("from the handler");
    } catch (...) {
      KeepWindowException();
      return 0;
    }
    return DefWindowProcA(AWindow, AMessage, AWParam, ALParam);
  }
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "MessagePumpTest";
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, "MessagePumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    pump_.ProcessMessages();  // whatever the system had queued
    handled_ = 0;
  }
  void TearDown() override { DestroyWindow(window_); }

  static inline int handled_ = 0;
  HWND window_ = nullptr;
  TWin32MessagePump pump_;
};

}  // namespace

TEST_F(MessagePump, HandlesOneTestsWithoutRemovingAndProcessesAll) {
  EXPECT_FALSE(pump_.MessageWaiting());
  pump_.HandleMessage();  // none waits: returns at once
  for (int i = 0; i < 3; ++i) PostMessageA(window_, WM_APP, 0, 0);
  EXPECT_TRUE(pump_.MessageWaiting());
  EXPECT_TRUE(pump_.MessageWaiting());
  EXPECT_EQ(handled_, 0);
  pump_.HandleMessage();
  EXPECT_EQ(handled_, 1);
  pump_.ProcessMessages();
  EXPECT_EQ(handled_, 3);
  EXPECT_FALSE(pump_.MessageWaiting());
}

TEST_F(MessagePump, AQuitIsLeftForTheMessageLoop) {
  PostMessageA(window_, WM_APP, 0, 0);
  PostQuitMessage(7);
  pump_.ProcessMessages();
  EXPECT_EQ(handled_, 1);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // the quit, still there
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(MessagePump, AWindowProceduresExceptionIsRaisedOnceTheSystemHasReturned) {
  PostMessageA(window_, WM_APP + 1, 0, 0);
  PostMessageA(window_, WM_APP, 0, 0);
  EXPECT_THROW(pump_.ProcessMessages(), std::runtime_error);
  EXPECT_EQ(handled_, 0);  // the rest waits for the next call
  pump_.ProcessMessages();
  EXPECT_EQ(handled_, 1);

  PostMessageA(window_, WM_APP + 1, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_THROW(DispatchWindowMessage(msg), std::runtime_error);
  EXPECT_NO_THROW(pump_.ProcessMessages());  // raised once only
}
