// The main window's logic: Form1 with its list box, button, HTTP client, anti-freeze and progress
// bar; the click that fetches the start page and harvests its links; and the three work handlers
// that move the progress bar. No toolkit calls: the window program attaches a view to the controls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/Controls.h"
#include "connection/IdAntiFreeze.h"
#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "util/IdMessagePump.h"

// The page a click fetches, fixed when the program is built.
inline constexpr std::string_view StartPageUrl = LH_START_PAGE_URL;

// Raised out of the message pump when the window is closed while a harvest runs, so that the
// network call under way ends at once; the click drops it like any other failure.
class EFormClosing : public EIdSilentException {
 public:
  EFormClosing() : EIdSilentException("The window is closing.") {}
};

// A push button: its caption and its click handler.
struct TButton {
  std::string Caption;
  std::function<void(TComponent& Sender)> OnClick;
};

class TForm1 : public TComponent {
 public:
  // Builds the window's members with their stored settings, binds the handlers, then runs
  // FormCreate. AStartPageUrl replaces the build-time page for tests that serve their own.
  explicit TForm1(std::string AStartPageUrl = std::string(StartPageUrl));
  ~TForm1() override;

  TListBox ListBox1;
  TButton Button1;
  std::unique_ptr<TIdHTTP> IdHTTP1;
  std::unique_ptr<TIdAntiFreeze> IdAntiFreeze1;
  TProgressBar ProgressBar1;

  void Button1Click(TComponent& Sender);
  void FormCreate(TComponent& Sender);
  void IdHTTP1Work(TComponent& Sender, TWorkMode AWorkMode, std::int32_t AWorkCount);
  void IdHTTP1WorkBegin(TComponent& Sender, TWorkMode AWorkMode, std::int32_t AWorkCountMax);
  void IdHTTP1WorkEnd(TComponent& Sender, TWorkMode AWorkMode);

  // The user asks to close the window. True when it may close now; during a harvest the harvest
  // is ended and OnCloseNow is raised once it has unwound.
  bool CloseQuery();
  std::function<void()> OnCloseNow;
  bool Harvesting() const { return harvesting_; }
  // The most bytes of a page held for its scan (a quarter of the machine's memory); a page past it
  // fails the click.
  std::int64_t MaxPageBytes;

 private:
  // Wraps the application's pump: after the toolkit has processed its messages, a close request
  // that arrived among them ends the network call under way.
  class TClosingPump : public TIdMessagePump {
   public:
    TClosingPump(TForm1& AForm, TIdMessagePump* AInner) : form_(AForm), inner_(AInner) {}
    void ProcessMessages() override;
    bool MessageWaiting() override { return inner_ && inner_->MessageWaiting(); }
    void HandleMessage() override;

   private:
    void EndHarvestIfClosing();
    TForm1& form_;
    TIdMessagePump* inner_;
  };

  void ApplyStoredSettings();

  std::string startPageUrl_;
  bool harvesting_ = false;
  bool closeRequested_ = false;
  TClosingPump pump_;
  TIdMessagePump* previousPump_ = nullptr;
};
