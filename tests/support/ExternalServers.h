// Real servers started by the tests on 127.0.0.1: Debian's nginx, tinyproxy and microsocks. Each
// runs in the foreground as a child of the test, on a port picked for it, and is ended by its PID.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

// A child process ended (SIGTERM, then SIGKILL) and reaped when the object goes.
class TChildProcess {
 public:
  explicit TChildProcess(const std::vector<std::string>& AArguments);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// True when the program is installed; tests that need it are skipped otherwise.
bool ProgramAvailable(const std::string& AName);
// The installed program's path; empty when it is not installed.
std::string FindProgram(const std::string& AName);

// nginx serving ADocumentRoot on 127.0.0.1:Port(), keep-alive for many requests, sendfile on.
// AExtraServerConfig is added inside the server block (locations, headers); AListenOptions to its
// listen directive ("ssl").
class TNginxServer {
 public:
  explicit TNginxServer(const std::string& ADocumentRoot, const std::string& AExtraServerConfig = {},
                        const std::string& AListenOptions = {});
  std::int32_t Port() const { return port_; }
  std::string Url(const std::string& APath = "/") const;

 private:
  TTempDir dir_;
  std::int32_t port_;
  TChildProcess process_;
};

// tinyproxy listening on 127.0.0.1:Port(), allowing 127.0.0.1 and CONNECT to any port; with a user
// name, only requests with its Basic credentials.
class TTinyproxyServer {
 public:
  explicit TTinyproxyServer(const std::string& AUser = {}, const std::string& APassword = {});
  std::int32_t Port() const { return port_; }

 private:
  TTempDir dir_;
  std::int32_t port_;
  TChildProcess process_;
};

// microsocks (SOCKS 5) on 127.0.0.1:Port(), with a user name and password when given.
class TMicrosocksServer {
 public:
  explicit TMicrosocksServer(const std::string& AUser = {}, const std::string& APassword = {});
  std::int32_t Port() const { return port_; }

 private:
  std::int32_t port_;
  TChildProcess process_;
};
