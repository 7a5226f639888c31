// The window program's window under a real display (the test command runs it under Xvfb): start-up
// state, the stored geometry, a click against a local server, a failing page, and a second click and
// a close while a harvest is stalled.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/FormDescription.h"
#include "app/LinkHarvest.h"
#include "platform/gtk/GtkMainWindow.h"
#include "platform/gtk/GtkMessagePump.h"
#include "tests/support/FullListener.h"
#include "tests/support/LoopbackServer.h"

namespace {

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) displayMissing_ = true;
  }
  void SetUp() override {
    if (displayMissing_) GTEST_SKIP() << "no display";
    SetApplicationPump(&pump_);
  }
  void TearDown() override { SetApplicationPump(nullptr); }

  static inline bool displayMissing_ = false;
  TGtkMessagePump pump_;
};

const char* const Page =
    "<html><a href='http://one.test/' class='x'>1</a> <a href=/local>2</a>"
    " <a href=\"https://two.test/a\" title=\"t\">3</a></html>";

std::string Reply(int AStatus, const std::string& ABody) {
  return "HTTP/1.1 " + std::to_string(AStatus) + (AStatus == 200 ? " OK" : " Not Found") +
         "\r\nContent-Length: " + std::to_string(ABody.size()) + "\r\n\r\n" + ABody;
}

}  // namespace

TEST_F(Window, StartsEmptyWithTheBarAtZeroOfAHundred) {
  TGtkMainWindow window("http://127.0.0.1:9/");
  window.Show();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window.View().Window())), "Form1");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(window.View().Button())), "Button1");
  EXPECT_EQ(window.Form().ProgressBar1.Min(), 0);
  EXPECT_EQ(window.Form().ProgressBar1.Max(), 100);
  EXPECT_EQ(window.Form().ProgressBar1.Position(), 0);
  EXPECT_EQ(window.Form().ListBox1.Count(), 0);
  EXPECT_EQ(LinkCount, 0);
  // Tab order: the list box (first) has the focus when the window opens; the button follows.
  while (gtk_events_pending()) gtk_main_iteration();
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window.View().Window())), window.View().List());
  g_signal_emit_by_name(window.View().Window(), "move-focus", GTK_DIR_TAB_FORWARD);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window.View().Window())), window.View().Button());
}

TEST_F(Window, EveryControlHasTheBoundsOfTheStoredDescription) {
  TGtkMainWindow window("http://127.0.0.1:9/");
  window.Form().ListBox1.Append("first");
  window.Form().ListBox1.Append("second");
  window.Show();
  while (gtk_events_pending()) gtk_main_iteration();
  const TGtkFormView& view = window.View();
  struct Case {
    const char* name;
    GtkWidget* widget;
    TControlBounds want;
  };
  // GTK cannot set a window's outer size: the stored one is the client area's here.
  const TControlBounds& outer = Form1Description.Bounds;
  const Case cases[] = {
      {"Form1's client area", view.ClientArea(), {0, 0, outer.Width, outer.Height}},
      {"ListBox1", gtk_widget_get_parent(view.List()), Form1Description.ListBoxBounds},
      {"Button1", view.Button(), Form1Description.ButtonBounds},
      {"ProgressBar1", view.ProgressBar(), Form1Description.ProgressBarBounds},
  };
  for (const Case& c : cases) {
    int left = -1;
    int top = -1;
    ASSERT_TRUE(gtk_widget_translate_coordinates(c.widget, view.ClientArea(), 0, 0, &left, &top)) << c.name;
    EXPECT_EQ(left, c.want.Left) << c.name;
    EXPECT_EQ(top, c.want.Top) << c.name;
    EXPECT_EQ(gtk_widget_get_allocated_width(c.widget), c.want.Width) << c.name;
    EXPECT_EQ(gtk_widget_get_allocated_height(c.widget), c.want.Height) << c.name;
  }
  // Each row of the list box is one item height high.
  GtkTreeView* list = GTK_TREE_VIEW(view.List());
  GdkRectangle rows[2];
  for (int i = 0; i < 2; ++i) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(i, -1);
    gtk_tree_view_get_background_area(list, path, gtk_tree_view_get_column(list, 0), &rows[i]);
    gtk_tree_path_free(path);
  }
  EXPECT_EQ(rows[0].height, Form1Description.ListBoxItemHeight);
  EXPECT_EQ(rows[1].y - rows[0].y, Form1Description.ListBoxItemHeight);
}

TEST_F(Window, AClickListsTheLinksAndA404AddsNothing) {
  // One kept-alive connection: the first click gets the page, the second a 404.
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write(Reply(200, Page));
    APeer.ReadRequest();
    APeer.Write(Reply(404, "not here"));
  });
  TGtkMainWindow window(server.Url("/"));
  window.Show();
  TForm1& form = window.Form();
  gtk_button_clicked(GTK_BUTTON(window.View().Button()));
  ASSERT_EQ(form.ListBox1.Count(), 2);
  EXPECT_EQ(form.ListBox1.Items()[0], "'http://one.test/' ");
  EXPECT_EQ(form.ListBox1.Items()[1], "\"https://two.test/a\" ");
  EXPECT_EQ(window.View().RowCount(), 2);
  EXPECT_EQ(LinkCount, 3);
  EXPECT_EQ(form.ProgressBar1.Max(), LinkCount);
  EXPECT_EQ(form.ProgressBar1.Position(), 2);

  gtk_button_clicked(GTK_BUTTON(window.View().Button()));
  EXPECT_EQ(form.ListBox1.Count(), 2);
  EXPECT_EQ(window.View().RowCount(), 2);
  EXPECT_EQ(LinkCount, 3);
}

TEST_F(Window, ADownloadWithoutPausesStillLetsTheWindowWork) {
  // 1 MB that the server writes at once: nearly every wait of the download finds data waiting.
  const std::string body = std::string(1 << 20, 'x') + "<a href='http://end.test/'>";
  TLoopbackServer server([&](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write(Reply(200, body));
  });
  struct TCountingPump : TGtkMessagePump {
    int Pumps = 0;
    void ProcessMessages() override {
      ++Pumps;
      TGtkMessagePump::ProcessMessages();
    }
  } pump;
  SetApplicationPump(&pump);
  TGtkMainWindow window(server.Url("/"));
  // Each reading of the anti-freeze's clock is 100 ms later than the one before.
  std::chrono::steady_clock::time_point now{};
  window.Form().IdAntiFreeze1->Clock = [&now] { return now += std::chrono::milliseconds(100); };
  window.Show();
  gtk_button_clicked(GTK_BUTTON(window.View().Button()));
  EXPECT_EQ(window.Form().ListBox1.Count(), 1);
  // 32 reads of 32 KB at the least, a pump at every third: the window worked all along.
  EXPECT_GE(pump.Pumps, 10);
}

TEST_F(Window, ASecondClickDuringAStalledHarvestIsIgnoredAndClosingEndsIt) {
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.WaitForClose(std::chrono::seconds(20));  // never answers
  });
  bool closed = false;
  TGtkMainWindow window(server.Url("/"));
  window.OnClosed = [&] { closed = true; };
  window.Show();
  // While the click waits for the stalled server, the anti-freeze runs these from the main loop:
  // first a second click, then a close of the window.
  struct TScript {
    TGtkMainWindow* Window;
    int Step;
  } script{&window, 0};
  g_timeout_add(
      300,
      +[](gpointer AData) -> gboolean {
        auto& s = *static_cast<TScript*>(AData);
        const int current = s.Step++;
        if (current == 0) gtk_button_clicked(GTK_BUTTON(s.Window->View().Button()));
        if (current == 1) gtk_window_close(GTK_WINDOW(s.Window->View().Window()));
        return current < 1 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &script);
  const auto started = std::chrono::steady_clock::now();
  gtk_button_clicked(GTK_BUTTON(window.View().Button()));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(closed);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_EQ(server.Accepted(), 1);  // the second click never started a request
  EXPECT_EQ(window.Form().ListBox1.Count(), 0);
}

TEST_F(Window, ClosingWhileTheConnectHangsEndsItPromptly) {
  TFullListener stalled;  // drops the connect's opening packets, so the connect never ends
  bool closed = false;
  TGtkMainWindow window("http://127.0.0.1:" + std::to_string(stalled.Port()) + "/");
  window.OnClosed = [&] { closed = true; };
  window.Show();
  g_timeout_add(
      300,
      +[](gpointer AWindow) -> gboolean {
        gtk_window_close(GTK_WINDOW(static_cast<TGtkMainWindow*>(AWindow)->View().Window()));
        return G_SOURCE_REMOVE;
      },
      &window);
  const auto started = std::chrono::steady_clock::now();
  gtk_button_clicked(GTK_BUTTON(window.View().Button()));
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_FALSE(window.Form().Harvesting());
}
