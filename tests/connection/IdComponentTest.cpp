/*
 * Checks what a component reports while it works and how long the shared network stack lives. Work
 * is counted in spans, one nest for each direction: a start opens a span, progress adds to the
 * running total, and a finish closes it, with events raised for the outermost span. The stack
 * tests swap the global factory for a counting or failing one. They rely on the stack being made
 * with the first live component and freed with the last, so no component may be left over from
 * another test.
 */
#include "connection/IdComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "stack/IdStack.h"

namespace {

// Records every work event as text: "begin r 1000", "work w 300", "end r".
class TRecordingComponent : public TIdComponent {
 public:
  TRecordingComponent() {
    // The handlers capture this object, so it must stay where it was made: a copy would record
    // into the original's list.
    OnWorkBegin = [this](TComponent&, TWorkMode AWorkMode, std::int32_t AWorkCountMax) {
      Events.push_back("begin " + Mode(AWorkMode) + " " + std::to_string(AWorkCountMax));
    };
    OnWork = [this](TComponent&, TWorkMode AWorkMode, std::int32_t AWorkCount) {
      Events.push_back("work " + Mode(AWorkMode) + " " + std::to_string(AWorkCount));
    };
    OnWorkEnd = [this](TComponent&, TWorkMode AWorkMode) { Events.push_back("end " + Mode(AWorkMode)); };
  }
  std::vector<std::string> Events;

 private:
  static std::string Mode(TWorkMode AWorkMode) { return AWorkMode == wmRead ? "r" : "w"; }
};

// One step of a work script: 's' start with a maximum, 'p' progress, 'f' finish.
struct Step {
  char op;
  TWorkMode mode;
  // The maximum for a start, the bytes added for progress; a finish does not use it.
  std::int32_t value = 0;
};

void RunSteps(TIdComponent& AComponent, const std::vector<Step>& ASteps) {
  for (const Step& step : ASteps) {
    if (step.op == 's') AComponent.WorkStart(step.mode, step.value);
    if (step.op == 'p') AComponent.WorkProgress(step.mode, step.value);
    if (step.op == 'f') AComponent.WorkFinish(step.mode);
  }
}

}  // namespace

TEST(IdComponent, WorkSpansReportRunningTotalsOfTheOutermostSpan) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> want;
  };
  // Progress carries an increment and the event the sum, so 10 and a nested 5 are reported as 15.
  // At INT32_MAX the sum stays put instead of wrapping to a negative number.
  const Case cases[] = {
      {"one span",
       {{'s', wmRead, 1000}, {'p', wmRead, 300}, {'p', wmRead, 300}, {'f', wmRead}},
       {"begin r 1000", "work r 300", "work r 600", "end r"}},
      {"a nested span adds to the outer total and raises no begin or end",
       {{'s', wmRead, 1000}, {'p', wmRead, 10}, {'s', wmRead, 50}, {'p', wmRead, 5}, {'f', wmRead}, {'f', wmRead}},
       {"begin r 1000", "work r 10", "work r 15", "end r"}},
      {"progress without a span is dropped",
       {{'p', wmRead, 70}, {'s', wmRead, 0}, {'p', wmRead, 1}, {'f', wmRead}},
       {"begin r 0", "work r 1", "end r"}},
      {"directions are independent",
       {{'s', wmRead, 0}, {'s', wmWrite, 9}, {'p', wmRead, 4}, {'p', wmWrite, 2}, {'f', wmWrite}, {'f', wmRead}},
       {"begin r 0", "begin w 9", "work r 4", "work w 2", "end w", "end r"}},
      {"a total stops at the 32-bit limit",
       {{'s', wmRead, 0}, {'p', wmRead, INT32_MAX}, {'p', wmRead, 1}, {'f', wmRead}},
       {"begin r 0", "work r 2147483647", "work r 2147483647", "end r"}},
  };
  for (const Case& c : cases) {
    TRecordingComponent component;
    RunSteps(component, c.steps);
    EXPECT_EQ(component.Events, c.want) << c.what;
    // Each script finishes as many spans as it starts, so both directions must end at depth 0.
    EXPECT_EQ(component.WorkSpans[wmRead].SpanDepth, 0) << c.what;
    EXPECT_EQ(component.WorkSpans[wmWrite].SpanDepth, 0) << c.what;
  }
}

TEST(IdComponent, ANestedSpanKeepsTheOuterRecord) {
  TRecordingComponent component;
  RunSteps(component, {{'s', wmRead, 1000}, {'p', wmRead, 300}, {'s', wmRead, 50}});
  EXPECT_EQ(component.WorkSpans[wmRead].SpanMax, 1000);
  // The nested start neither replaces the maximum with 50 nor sets the count back to 0.
  EXPECT_EQ(component.WorkSpans[wmRead].SpanCount, 300);
  EXPECT_EQ(component.WorkSpans[wmRead].SpanDepth, 2);
  // Closes both levels before starting again; a total carried over would give 301 instead of 1.
  RunSteps(component, {{'f', wmRead}, {'f', wmRead}, {'s', wmRead, 5}, {'p', wmRead, 1}});
  EXPECT_EQ(component.WorkSpans[wmRead].SpanCount, 1);  // a new outermost span starts from 0
}

TEST(IdComponent, WithWorkSpanFinishesWhenTheBodyFails) {
  TRecordingComponent component;
  // The body's exception must reach the caller, and the end event must still be raised on the way
  // out.
  EXPECT_THROW(component.WithWorkSpan(wmWrite, 10,
                                      [&] {
                                        component.WorkProgress(wmWrite, 4);
                                        throw std::runtime_error("body failed");
                                      }),
               std::runtime_error);
  EXPECT_EQ(component.Events, (std::vector<std::string>{"begin w 10", "work w 4", "end w"}));
  EXPECT_EQ(component.WorkSpans[wmWrite].SpanDepth, 0);
}

TEST(IdComponent, AThrowingEndHandlerStillClosesTheSpan) {
  TIdComponent component;
  component.OnWorkEnd = [](TComponent&, TWorkMode) { throw std::runtime_error("handler"); };
  component.WorkStart(wmRead, 0);
  // The handler's exception gets through, but the depth must be lowered all the same. Otherwise
  // the next start would count as nested and raise no begin event.
  EXPECT_THROW(component.WorkFinish(wmRead), std::runtime_error);
  EXPECT_EQ(component.WorkSpans[wmRead].SpanDepth, 0);
}

TEST(IdComponent, ReportStatusFormatsTheStatusText) {
  struct Case {
    TIdStatus status;
    std::initializer_list<TFormatArg> args;
    std::string want;
  };
  // A missing argument is formatted as empty text, and a status whose text has no place for an
  // argument ignores it.
  const Case cases[] = {
      {hsResolving, {"example.com"}, "Resolving hostname example.com."},
      {hsResolving, {}, "Resolving hostname ."},
      {hsConnecting, {"127.0.0.1"}, "Connecting to 127.0.0.1."},
      {hsConnected, {"example.com"}, "Connected."},
      {hsDisconnecting, {}, "Disconnecting."},
      {hsDisconnected, {}, "Disconnected."},
      {hsStatusText, {"Chunk Started"}, "Chunk Started"},
      {ftpTransfer, {"a"}, "a"},
      {ftpReady, {"b"}, "b"},
      {ftpAborted, {}, ""},
  };
  for (const Case& c : cases) {
    TIdComponent component;
    std::vector<std::string> seen;
    component.OnStatus = [&](TComponent& ASender, TIdStatus AStatus, const std::string& AStatusText) {
      EXPECT_EQ(&ASender, &component);
      EXPECT_EQ(AStatus, c.status);
      seen.push_back(AStatusText);
    };
    component.ReportStatus(c.status, c.args);
    // Comparing the whole list also shows that one report raises exactly one event.
    EXPECT_EQ(seen, std::vector<std::string>{c.want}) << c.want;
  }
}

namespace {

int stacksMade = 0;  // written under StackLock, by the stack classes below
// Must be set before CountingRealStackClass is installed, since that function calls through it.
TIdStackClass realStackClass = nullptr;

// Counts the stacks that the real class makes.
std::unique_ptr<TIdStack> CountingRealStackClass() {
  ++stacksMade;
  return realStackClass();
}

std::unique_ptr<TIdStack> FailingStackClass() {
  throw std::runtime_error("no stack");
}

// Installs another stack class for one test.
class TStackClassSwap {
 public:
  // The old class comes back in the destructor, so a failed assertion that leaves the test early
  // cannot pass the swapped one on to later tests.
  explicit TStackClassSwap(TIdStackClass AClass) : previous_(GlobalStackClass) { GlobalStackClass = AClass; }
  ~TStackClassSwap() { GlobalStackClass = previous_; }

 private:
  TIdStackClass previous_;
};

}  // namespace

TEST(IdComponent, TheStackLivesFromTheFirstComponentToTheLast) {
  realStackClass = GlobalStackClass;
  const TStackClassSwap swap(&CountingRealStackClass);
  stacksMade = 0;
  // The counts below mean something only from a state without components, so the test stops here
  // if one is still alive.
  ASSERT_EQ(LiveComponentCount(), 0);
  ASSERT_EQ(GlobalStack, nullptr);
  {
    TIdComponent first;
    TIdStack* const made = GlobalStack;
    ASSERT_NE(made, nullptr);
    // Held by pointer so that it can be destroyed while the first component lives on, which must
    // not free the stack.
    auto second = std::make_unique<TIdComponent>(&first);
    EXPECT_EQ(GlobalStack, made);
    EXPECT_EQ(LiveComponentCount(), 2);
    second.reset();
    EXPECT_EQ(GlobalStack, made);
  }
  EXPECT_EQ(GlobalStack, nullptr);
  EXPECT_EQ(stacksMade, 1);
  {
    TIdComponent third;
    EXPECT_NE(GlobalStack, nullptr);
    // The first stack was freed with its last user, so a later component makes a new one.
    EXPECT_EQ(stacksMade, 2);
  }
  EXPECT_EQ(GlobalStack, nullptr);
  EXPECT_EQ(LiveComponentCount(), 0);
}

TEST(IdComponent, AFailedStackLeavesTheCountAsItWas) {
  {
    // The inner scope puts the real class back before the component below is made.
    const TStackClassSwap swap(&FailingStackClass);
    EXPECT_THROW(TIdComponent(), std::runtime_error);
    // A constructor that throws runs no destructor, so the count has to be undone on the way out.
    // If it stayed at 1, the next component would not be taken for the first and would find no
    // stack.
    EXPECT_EQ(LiveComponentCount(), 0);
    EXPECT_EQ(GlobalStack, nullptr);
  }
  TIdComponent component;
  EXPECT_NE(GlobalStack, nullptr);
  EXPECT_EQ(LiveComponentCount(), 1);
}

// Components made and destroyed on several threads at once make and free the stack in turn, and
// a thread that holds a component always sees a stack.
TEST(IdComponentThreadTest, StackLockSerialisesMakingAndFreeingTheStack) {
  realStackClass = GlobalStackClass;
  const TStackClassSwap swap(&CountingRealStackClass);
  stacksMade = 0;
  std::vector<std::thread> threads;
  std::atomic<int> withoutStack = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        TIdComponent component;
        // Read without the lock: this thread's own component keeps the stack from being freed.
        // Misses are counted and checked after the join.
        if (GlobalStack == nullptr) ++withoutStack;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(withoutStack, 0);
  EXPECT_EQ(LiveComponentCount(), 0);
  EXPECT_EQ(GlobalStack, nullptr);
  // The number depends on how the threads overlap: 1 if some component is alive throughout, and at
  // most one for each of the 1600 components made.
  EXPECT_GE(stacksMade, 1);
}
