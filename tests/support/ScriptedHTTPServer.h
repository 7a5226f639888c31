// An HTTP server for end-to-end tests: it answers each request with the next scripted reply (the
// last reply answers every request after it) and records the exact bytes of every request, so a
// test can check what the client wrote and script what it reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

struct THTTPReply {
  std::string Bytes;        // written as they are: status line, headers, body
  bool CloseAfter = false;  // close the connection once they are written
};

class TScriptedHTTPServer {
 public:
  explicit TScriptedHTTPServer(std::vector<THTTPReply> AReplies);
  std::int32_t Port() const { return server_.Port(); }
  std::string Url(const std::string& APath = "/") const { return server_.Url(APath); }
  // The requests received so far, in order, each as its head and Content-Length body.
  std::vector<std::string> Requests() const;
  // Connections accepted so far.
  int Connections() const { return server_.Accepted(); }

 private:
  void Serve(TTestPeer& APeer);

  const std::vector<THTTPReply> replies_;
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  TLoopbackServer server_;  // last: stopped, and its handlers joined, before the rest goes
};

// The reply bytes of a status line, extra header lines (each ending in CR LF) and a body sent with
// its "Content-Length".
std::string ReplyWithBody(const std::string& AStatusLine, const std::string& AHeaders, const std::string& ABody);
