#include "app/Harvester.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/Controls.h"
#include "app/LinkHarvest.h"
#include "app/Unit1.h"
#include "connection/IdIOHandlerSocket.h"
#include "connection/IdSocks.h"
#include "http/IdHTTP.h"
#include "util/IdConsole.h"

namespace {

// Collects the items of one harvest and writes them as they come.
class TOutputList : public TLinkList {
 public:
  TOutputList(std::FILE* AOut, char ATerminator) : out_(AOut), terminator_(ATerminator) {}
  void Append(std::string AItem) override {
    std::fwrite(AItem.data(), 1, AItem.size(), out_);
    std::fputc(terminator_, out_);
  }

 private:
  std::FILE* out_;
  char terminator_;
};

// A one-line progress bar on stderr driven by the client's read spans.
class TProgressLine {
 public:
  explicit TProgressLine(std::FILE* AErr) : err_(AErr) {}
  void Begin(std::int32_t AMax) {
    max_ = AMax;
    Show(0);
  }
  void Show(std::int32_t ACount) {
    constexpr int width = 30;
    if (max_ > 0) {
      const int filled = static_cast<int>(std::min<std::int64_t>(width, std::int64_t{ACount} * width / max_));
      std::fprintf(err_, "\r[%-*.*s] %d/%d bytes", width, filled, "##############################", ACount, max_);
    } else {
      std::fprintf(err_, "\r%d bytes", ACount);
    }
    std::fflush(err_);
  }
  void End() {
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  std::int32_t max_ = 0;
};

// The exception's message on one line: CR and LF become spaces.
std::string OneLine(std::string AText) {
  for (char& c : AText) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return AText;
}

TSocksVersion SocksVersionOf(TProxyKind AKind) {
  switch (AKind) {
    case pkSocks4:
      return svSocks4;
    case pkSocks4A:
      return svSocks4A;
    case pkSocks5:
      return svSocks5;
    default:
      return svNoSocks;
  }
}

}  // namespace

int RunHarvester(const TCommandLineOptions& AOptions, std::FILE* AOut, std::FILE* AErr) {
  TIdHTTP http;
  http.HandleRedirects = AOptions.FollowRedirects;
  http.RedirectMaximum = AOptions.MaxRedirects;
  http.ReadTimeout = AOptions.TimeoutMs;
  http.ProtocolVersion = AOptions.Http10 ? pv1_0 : pv1_1;
  if (AOptions.User) {
    http.Request().Username = AOptions.User->Username;
    http.Request().Password = AOptions.User->Password;
    http.Request().BasicAuthentication = true;
  }
  std::unique_ptr<TIdIOHandlerSocket> socksHandler;
  if (AOptions.Proxy == pkHttp) {
    http.ProxyParams.SetProxyServer(AOptions.ProxyEndpoint.Host);
    http.ProxyParams.SetProxyPort(AOptions.ProxyEndpoint.Port);
    if (AOptions.ProxyUser) {
      http.ProxyParams.ProxyUsername = AOptions.ProxyUser->Username;
      http.ProxyParams.ProxyPassword = AOptions.ProxyUser->Password;
      http.ProxyParams.BasicAuthentication = true;
    }
  } else if (AOptions.Proxy != pkNone) {
    socksHandler = std::make_unique<TIdIOHandlerSocket>();
    TIdSocksInfo& socks = socksHandler->SocksInfo();
    socks.Version = SocksVersionOf(AOptions.Proxy);
    socks.Host = AOptions.ProxyEndpoint.Host;
    socks.Port = AOptions.ProxyEndpoint.Port;
    if (AOptions.ProxyUser) {
      socks.Username = AOptions.ProxyUser->Username;
      socks.Password = AOptions.ProxyUser->Password;
      socks.Authentication = saUsernamePassword;
    }
    http.SetIOHandler(socksHandler.get());
  }

  const bool progress = AOptions.Progress.value_or(IsTerminal(AErr));
  TProgressLine line(AErr);
  if (progress) {
    http.OnWorkBegin = [&](TComponent&, TWorkMode AMode, std::int32_t AMax) {
      if (AMode == wmRead) line.Begin(AMax);
    };
    http.OnWork = [&](TComponent&, TWorkMode AMode, std::int32_t ACount) {
      if (AMode == wmRead) line.Show(ACount);
    };
    http.OnWorkEnd = [&](TComponent&, TWorkMode AMode) {
      if (AMode == wmRead) line.End();
    };
  }
  const auto reportStatus = [AErr](TComponent&, TIdStatus, const std::string& AText) {
    std::fprintf(AErr, "linkharvest: %s\n", OneLine(AText).c_str());
  };
  if (AOptions.Verbose) {
    http.OnStatus = reportStatus;
    if (socksHandler) socksHandler->OnStatus = reportStatus;
  }

  std::vector<std::string> urls = AOptions.Urls;
  if (urls.empty()) urls.emplace_back(StartPageUrl);
  TOutputList links(AOut, AOptions.NullTerminated ? '\0' : '\n');
  TProgressBar harvestProgress;
  int status = 0;
  for (const std::string& url : urls) {
    try {
      http.Request().AcceptCharSet = "utf-8";
      const std::string page = http.FetchDocument(url);
      HarvestLinks(page, links, harvestProgress);
    } catch (const Exception& error) {
      if (progress) line.End();
      std::fprintf(AErr, "linkharvest: %s: %s\n", url.c_str(), OneLine(error.Message).c_str());
      status = 1;
    }
    std::fflush(AOut);
  }
  http.SetIOHandler(nullptr);
  return status;
}
