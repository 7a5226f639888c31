// The command line's HTTP client: one TIdHTTP shared by every URL of the run (the connection, the
// cookies and the current address carry over, as between two clicks of the window), set up from
// the options, with what -v, --progress, -H and --max-time add around it.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/ExchangeTap.h"
#include "app/HarvestStep.h"
#include "app/ItemOutput.h"
#include "app/OverallDeadline.h"
#include "app/ProgressMeter.h"
#include "app/TargetUrl.h"
#include "connection/IdSSLIOHandlerSocket.h"
#include "http/IdHTTP.h"

class THarvestClient {
 public:
  THarvestClient(const TCommandLineOptions& AOptions, std::FILE* AErr);
  ~THarvestClient();
  THarvestClient(const THarvestClient&) = delete;
  THarvestClient& operator=(const THarvestClient&) = delete;

  // Fetches the URL argument AArgument (APlace is its place in the run) and writes its items to
  // AOutput. False when it failed, which is reported on standard error. Raises EWriteError when the
  // output cannot be written.
  bool Harvest(const std::string& AArgument, TRunPlace APlace, TItemOutput& AOutput);

  // The exception's text as the one line of the failure report.
  std::string FailureText(const Exception& AError) const;

 private:
  void ConfigureProxy();
  void ConfigureTls();
  void UseCredentialsOf(const std::optional<TCredentials>& AUrlCredentials);
  void BeginPage(TItemOutput& AOutput);
  void BodyCount(std::int64_t ACount);
  void Status(TIdStatus AStatus, const std::string& AText);
  // A line on standard error, the progress bar cleared first.
  void Say(const std::string& ALine);

  const TCommandLineOptions& options_;
  std::FILE* err_;
  std::unique_ptr<TOverallDeadline> deadline_;  // with --max-time
  TIdHTTP http_;
  // Runs TLS for https, passes bytes through for http, and carries the SOCKS settings.
  TIdSSLIOHandlerSocket handler_;
  std::unique_ptr<TExchangeTap> tap_;  // with -v or -H
  std::optional<TProgressMeter> progress_;
  THarvestStep step_;
  std::optional<TCountingStream> counted_;  // the step's body, counted for the progress bar

  // The URL argument read last and what it was read as.
  struct TReadArgument {
    std::string Text;
    std::string Shown;      // Text with its password masked
    bool IsTarget = false;  // Text is a valid target, read into Target (and Origin)
    TTargetUrl Target;
    std::string Origin;  // of Target, with -v or -H
  } argument_;
  TRunPlace place_;             // of the URL being harvested
  bool bodyBegun_ = false;      // its body's bytes have begun to arrive (progress bar)
  std::string finalAddress_;    // the room AddressOf fills for each page
  bool connecting_ = false;     // a connect (to the origin or the proxy) is under way
  bool proxyResolved_ = false;  // the connect has the address of its peer: a name not found now is the target's
  bool closed_ = true;          // no connection was begun since the last close (or the start) that -v showed
};

// VAddress becomes the address of AURI without credentials; the port only when it is not the
// scheme's own.
void AddressOf(const TIdURI& AURI, std::string& VAddress);
