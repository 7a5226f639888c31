// The three message-pump operations the anti-freeze needs from the GUI toolkit. None of them waits
// for a message. The window program installs its toolkit's pump; without one nothing is pumped.
#pragma once

class TIdMessagePump {
 public:
  virtual ~TIdMessagePump() = default;
  // Processes every pending message, then returns.
  virtual void ProcessMessages() = 0;
  // Tells, without removing it, whether a message is waiting.
  virtual bool MessageWaiting() = 0;
  // Handles exactly one message.
  virtual void HandleMessage() = 0;
};

// The application's pump, or none (the command line and most tests run without one).
TIdMessagePump* ApplicationPump();
// Installs APump (or none); returns the previous one.
TIdMessagePump* SetApplicationPump(TIdMessagePump* APump);
