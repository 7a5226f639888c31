/*
 * Starts real server programs as child processes on loopback ports and ends them with the object
 * that owns them. A server class picks a free port, finds the program, writes its configuration
 * where it has one, and forks it through TChildProcess; its constructor returns only once the port
 * accepts a connection. The order of the members matters: the port, and the folder where there is
 * one, are made before the process that is given them, and the process is ended before the folder
 * object is destroyed.
 */
#include "tests/support/ExternalServers.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/LoopbackServer.h"

std::string FindProgram(const std::string& AName) {
  // The folders are tried in this order and the first executable match wins; PATH is not
  // consulted.
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
    const std::string path = std::string(folder) + AName;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

namespace {

std::string Require(const std::string& AName) {
  std::string path = FindProgram(AName);
  if (path.empty()) throw std::runtime_error(AName + " is not installed");
  return path;
}

// A child whose execv failed exits with 127 and nothing here reads that status, so such a start
// shows only as this time-out.
void AwaitPort(std::int32_t APort, const std::string& AName) {
  if (!WaitForListener(APort, std::chrono::seconds(10))) throw std::runtime_error(AName + " did not start");
}

}  // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& AArguments) {
  std::vector<char*> argv;
  // The pointers are borrowed from AArguments, which outlives the fork and the execv; execv wants
  // the array ended by a null pointer.
  for (const std::string& argument : AArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("cannot start " + AArguments[0]);
}

TChildProcess::~TChildProcess() {
  // kill takes 0 and negative numbers as groups of processes, so only a real child's PID may reach
  // it.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Up to 100 polls 20 ms apart give the child about two seconds to end after SIGTERM. WNOHANG
  // returns 0 while it still runs; its PID means it has been reaped too.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool ProgramAvailable(const std::string& AName) {
  return !FindProgram(AName).empty();
}

TNginxServer::TNginxServer(const std::string& ADocumentRoot, const std::string& AExtraServerConfig,
                           const std::string& AListenOptions)
    : port_(FreeLoopbackPort()),
      process_({Require("nginx"), "-p", dir_.Path(), "-c",
                dir_.WriteFile("nginx.conf",
                               "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir_.Path() +
                                   "/nginx.pid;\nerror_log " + dir_.Path() +
                                   "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
                                   "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                                   "  keepalive_requests 100000;\n  keepalive_timeout 60s;\n"
                                   "  client_body_temp_path " +
                                   dir_.Path() +
                                   "/body;\n"
                                   "  proxy_temp_path " +
                                   dir_.Path() +
                                   "/proxy;\n"
                                   "  fastcgi_temp_path " +
                                   dir_.Path() +
                                   "/fastcgi;\n"
                                   "  uwsgi_temp_path " +
                                   dir_.Path() +
                                   "/uwsgi;\n"
                                   "  scgi_temp_path " +
                                   dir_.Path() +
                                   "/scgi;\n"
                                   "  types { text/html html; }\n  default_type application/octet-stream;\n"
                                   "  server {\n    listen 127.0.0.1:" +
                                   std::to_string(port_) + (AListenOptions.empty() ? "" : " " + AListenOptions) +
                                   ";\n    root " + ADocumentRoot + ";\n" + AExtraServerConfig + "\n  }\n}\n")}) {
  // If this throws, the members are already complete, so process_ is destroyed and the child is
  // ended.
  AwaitPort(port_, "nginx");
}

std::string TNginxServer::Url(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(port_) + APath;
}

TTinyproxyServer::TTinyproxyServer(const std::string& AUser, const std::string& APassword)
    : port_(FreeLoopbackPort()),
      process_({Require("tinyproxy"), "-d", "-c",
                dir_.WriteFile("tinyproxy.conf",
                               "Port " + std::to_string(port_) +
                                   "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                                   "MaxClients 20\nLogLevel Critical\n" +
                                   (AUser.empty() ? "" : "BasicAuth " + AUser + " " + APassword + "\n"))}) {
  AwaitPort(port_, "tinyproxy");
}

TMicrosocksServer::TMicrosocksServer(const std::string& AUser, const std::string& APassword)
    : port_(FreeLoopbackPort()), process_([&] {
        std::vector<std::string> arguments = {Require("microsocks"), "-i", "127.0.0.1", "-p", std::to_string(port_)};
        // Without a user name both options are left out, and the password is ignored.
        if (!AUser.empty()) arguments.insert(arguments.end(), {"-u", AUser, "-P", APassword});
        return arguments;
      }()) {
  AwaitPort(port_, "microsocks");
}
