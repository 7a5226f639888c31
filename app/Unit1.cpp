#include "app/Unit1.h"

#include <new>

#include "app/BoundedPage.h"
#include "app/HarvestStream.h"
#include "app/LinkHarvest.h"
#include "app/PageRequest.h"

TForm1::TForm1(std::string AStartPageUrl)
    : MaxPageBytes(static_cast<std::int64_t>(THarvestStream::DefaultMaxHeldBytes())),
      startPageUrl_(std::move(AStartPageUrl)),
      pump_(*this, ApplicationPump()) {
  Name = "Form1";
  IdHTTP1 = std::make_unique<TIdHTTP>(this);
  IdHTTP1->Name = "IdHTTP1";
  IdAntiFreeze1 = std::make_unique<TIdAntiFreeze>(this);
  IdAntiFreeze1->Name = "IdAntiFreeze1";
  previousPump_ = SetApplicationPump(&pump_);
  ApplyStoredSettings();

  Button1.Caption = "Button1";
  Button1.OnClick = [this](TComponent& Sender) { Button1Click(Sender); };
  IdHTTP1->OnWork = [this](TComponent& Sender, TWorkMode AWorkMode, std::int32_t AWorkCount) {
    IdHTTP1Work(Sender, AWorkMode, AWorkCount);
  };
  IdHTTP1->OnWorkBegin = [this](TComponent& Sender, TWorkMode AWorkMode, std::int32_t AWorkCountMax) {
    IdHTTP1WorkBegin(Sender, AWorkMode, AWorkCountMax);
  };
  IdHTTP1->OnWorkEnd = [this](TComponent& Sender, TWorkMode AWorkMode) { IdHTTP1WorkEnd(Sender, AWorkMode); };
  FormCreate(*this);
}

TForm1::~TForm1() {
  SetApplicationPump(previousPump_);
  // The components go while the controls their handlers reach still exist (ProgressBar1 is the
  // last member and so would be destroyed first), the anti-freeze before the client.
  IdAntiFreeze1.reset();
  IdHTTP1.reset();
}

void TForm1::ApplyStoredSettings() {
  ApplyStoredClientSettings(*IdHTTP1);
  ProgressBar1.SetMin(0);
  ProgressBar1.SetMax(100);
  ProgressBar1.SetPosition(0);
}

void TForm1::FormCreate(TComponent&) {
  LinkCount = 0;
}

void TForm1::Button1Click(TComponent&) {
  // The anti-freeze lets clicks through while the network waits; a harvest is never re-entered.
  if (harvesting_) return;
  harvesting_ = true;
  struct TEndOfHarvest {
    bool& Flag;
    ~TEndOfHarvest() { Flag = false; }
  } endOfHarvest{harvesting_};
  try {
    TBoundedPage page(MaxPageBytes);
    RequestPage(*IdHTTP1, startPageUrl_, page);
    HarvestLinks(page.Bytes(), ListBox1, ProgressBar1);
  } catch (const Exception&) {
    // Failures are never shown; what the harvest did before the error stays.
  } catch (const std::bad_alloc&) {
    // Memory ran out during the harvest (a 32-bit program's room ends long before the page's bound,
    // and the scan of a converted text needs more than the page): a failure like the others, and
    // the held bytes are free again.
  }
  harvesting_ = false;
  if (closeRequested_ && OnCloseNow) OnCloseNow();
}

void TForm1::IdHTTP1Work(TComponent&, TWorkMode, std::int32_t AWorkCount) {
  // AWorkCount is the span's running total, so it is the position itself: adding each total to the
  // position would fill the bar after a fraction of the bytes.
  ProgressBar1.SetPosition(AWorkCount);
}

void TForm1::IdHTTP1WorkBegin(TComponent&, TWorkMode, std::int32_t AWorkCountMax) {
  ProgressBar1.SetMax(AWorkCountMax);
}

void TForm1::IdHTTP1WorkEnd(TComponent&, TWorkMode) {
  ProgressBar1.SetPosition(0);
}

bool TForm1::CloseQuery() {
  if (!harvesting_) return true;
  closeRequested_ = true;
  return false;
}

void TForm1::TClosingPump::ProcessMessages() {
  if (inner_) inner_->ProcessMessages();
  EndHarvestIfClosing();
}

void TForm1::TClosingPump::HandleMessage() {
  if (inner_) inner_->HandleMessage();
  EndHarvestIfClosing();
}

void TForm1::TClosingPump::EndHarvestIfClosing() {
  if (form_.closeRequested_ && form_.harvesting_) throw EFormClosing();
}
