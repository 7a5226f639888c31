// The anti-freeze's three pump operations on the GLib main context; none of them blocks.
#pragma once

#include "util/IdMessagePump.h"

class TGtkMessagePump : public TIdMessagePump {
 public:
  void ProcessMessages() override;
  bool MessageWaiting() override;
  void HandleMessage() override;
};
