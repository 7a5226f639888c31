#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "app/LinkHarvest.h"
#include "tests/support/LoopbackServer.h"

TEST(Unit1, StartsWithTheStoredSettings) {
  LinkCount = 7;
  TForm1 form("http://127.0.0.1:9/");
  EXPECT_EQ(LinkCount, 0);  // FormCreate
  EXPECT_EQ(form.ProgressBar1.Max(), 100);
  EXPECT_EQ(form.ProgressBar1.Position(), 0);
  EXPECT_EQ(form.ListBox1.Count(), 0);
  EXPECT_EQ(form.Button1.Caption, "Button1");
  EXPECT_EQ(form.IdHTTP1->MaxLineAction, maException);
  EXPECT_EQ(form.IdHTTP1->ReadTimeout, 0);
  EXPECT_EQ(form.IdHTTP1->Request().UserAgent, "Mozilla/3.0 (compatible; NetStack Library)");
  EXPECT_FALSE(form.IdHTTP1->HandleRedirects);
  EXPECT_EQ(ActiveAntiFreeze(), form.IdAntiFreeze1.get());
}

TEST(Unit1, WorkEventsShowTheRunningTotalOnTheBar) {
  TForm1 form("http://127.0.0.1:9/");
  TIdHTTP& http = *form.IdHTTP1;
  struct Step {
    std::int32_t runningTotal;
    std::int32_t position;
  };
  // A 1000-byte body in three blocks: the bar stands at each running total, so it is full only when
  // the last byte has come.
  form.IdHTTP1WorkBegin(http, wmRead, 1000);
  EXPECT_EQ(form.ProgressBar1.Max(), 1000);
  for (const Step& step : {Step{400, 400}, Step{800, 800}, Step{1000, 1000}}) {
    form.IdHTTP1Work(http, wmRead, step.runningTotal);
    EXPECT_EQ(form.ProgressBar1.Position(), step.position) << "after the running total " << step.runningTotal;
  }
  form.IdHTTP1WorkEnd(http, wmRead);
  EXPECT_EQ(form.ProgressBar1.Position(), 0);

  // A body read until the server closes: the range is 0 .. 0 and the bar stays at 0.
  form.IdHTTP1WorkBegin(http, wmRead, 0);
  form.IdHTTP1Work(http, wmRead, 5000);
  EXPECT_EQ(form.ProgressBar1.Position(), 0);
}

TEST(Unit1, AnUnreachableSiteChangesNothingButTheBar) {
  TForm1 form("http://127.0.0.1:1/");  // nothing listens on port 1
  form.Button1.OnClick(form);
  EXPECT_EQ(form.ListBox1.Count(), 0);
  EXPECT_EQ(LinkCount, 0);
  EXPECT_FALSE(form.Harvesting());
}

// The page is held whole until its scan: one past the bound (a page without end, here a long one)
// fails the click like any failure, instead of taking the machine's memory.
TEST(Unit1, APageLargerThanTheBoundIsRefusedNotHeld) {
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    std::string anchors;
    for (int i = 0; i < 1000; ++i) anchors += "<a href=http://x.test/>x</a>";
    for (int i = 0; i < 20; ++i) APeer.Write(anchors);
    APeer.Close();
  });
  TForm1 form(server.Url("/"));
  form.MaxPageBytes = 100000;  // the page is 560,000 bytes
  form.Button1.OnClick(form);
  EXPECT_EQ(form.ListBox1.Count(), 0);
  EXPECT_FALSE(form.Harvesting());
  form.MaxPageBytes = 1000000;
  form.Button1.OnClick(form);
  EXPECT_EQ(form.ListBox1.Count(), 20000);
}

// Memory may run out while the page is held long before the bound: a 32-bit program's address space
// ends under a quarter of the machine's memory. That fails the click like any failure instead of
// ending the program, and the next click runs as before.
TEST(Unit1, MemoryRunningOutWhileThePageIsHeldFailsTheClick) {
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: 27\r\nConnection: close\r\n\r\n<a href=http://x.test/>x</a>");
    APeer.Close();
  });
  TForm1 form(server.Url("/"));
  bool exhausted = true;
  const TWorkEvent work = form.IdHTTP1->OnWork;
  form.IdHTTP1->OnWork = [&](TComponent& ASender, TWorkMode AWorkMode, std::int32_t AWorkCount) {
    if (exhausted) throw std::bad_alloc();
    work(ASender, AWorkMode, AWorkCount);
  };
  EXPECT_NO_THROW(form.Button1.OnClick(form));
  EXPECT_EQ(form.ListBox1.Count(), 0);
  EXPECT_FALSE(form.Harvesting());
  exhausted = false;
  form.Button1.OnClick(form);
  EXPECT_EQ(form.ListBox1.Count(), 1);
}
