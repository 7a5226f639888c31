// The anti-freeze that pumps the application's messages through the installed message pump.
#pragma once

#include "connection/IdAntiFreezeBase.h"

class TIdAntiFreeze : public TIdAntiFreezeBase {
 public:
  using TIdAntiFreezeBase::TIdAntiFreezeBase;
  // ApplicationHasPriority: every pending message; otherwise one message if one is waiting.
  void PumpMessages() override;
};
