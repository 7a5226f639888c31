/*
 * Each connection's handler loops over read, record and reply until the client closes or a reply
 * asks for the close. The script position is the number of requests recorded, so it is shared by
 * all connections.
 */
#include "tests/support/ScriptedHTTPServer.h"

#include <utility>

TScriptedHTTPServer::TScriptedHTTPServer(std::vector<THTTPReply> AReplies)
    : replies_(std::move(AReplies)), server_([this](TTestPeer& APeer, int) { Serve(APeer); }) {}

std::vector<std::string> TScriptedHTTPServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void TScriptedHTTPServer::Serve(TTestPeer& APeer) {
  for (;;) {
    std::string request = APeer.ReadRequest();
    if (request.empty()) return;  // the client closed
    const THTTPReply* reply = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(std::move(request));
      // With two replies, requests 1, 2 and 3 take entries 0, 1 and 1. The list is const, so the
      // pointer stays valid after the lock is released.
      reply = &replies_[std::min(requests_.size(), replies_.size()) - 1];
    }
    APeer.Write(reply->Bytes);
    if (reply->CloseAfter) {
      APeer.Close();
      return;
    }
  }
}

std::string ReplyWithBody(const std::string& AStatusLine, const std::string& AHeaders, const std::string& ABody) {
  return AStatusLine + "\r\nContent-Length: " + std::to_string(ABody.size()) + "\r\n" + AHeaders + "\r\n" + ABody;
}
