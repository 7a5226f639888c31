#include "connection/IdIntercept.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An outer intercept whose inner one sits closer to the wire; every event is logged by name.
struct Chain {
  TIdBaseComponent connection;
  TIdConnectionIntercept outer;
  TIdConnectionIntercept inner;
  std::vector<std::string> log;

  Chain() {
    outer.SetInnerIntercept(&inner);
    Watch(outer, "outer");
    Watch(inner, "inner");
  }

  // Each stream handler logs the position it was handed, then appends its name and leaves the
  // position at the end, so the next one shows whether it got the rewritten block from the start.
  void Watch(TIdConnectionIntercept& AIntercept, const std::string& AName) {
    const auto tag = [this, AName](TIdConnectionIntercept&, TStream& AStream) {
      log.push_back(AName + "@" + std::to_string(AStream.Position()));
      AStream.Seek(0, soEnd);
      AStream.WriteText("<" + AName + ">");
    };
    AIntercept.OnReceive = tag;
    AIntercept.OnSend = tag;
    AIntercept.OnConnect = [this, AName](TIdConnectionIntercept&) {
      log.push_back(AName + " connect, inner attached: " + Attached(inner));
    };
    AIntercept.OnDisconnect = [this, AName](TIdConnectionIntercept&) {
      log.push_back(AName + " disconnect, inner attached: " + Attached(inner));
    };
  }

  std::string Attached(const TIdConnectionIntercept& AIntercept) const {
    return AIntercept.AttachedConnection == &connection ? "yes" : "no";
  }
};

}  // namespace

TEST(IdConnectionIntercept, TheInnerSeesReceivedBytesFirstAndOutgoingBytesLast) {
  struct Case {
    const char* direction;
    void (TIdConnectionIntercept::*filter)(TStream&);
    std::string wantBytes;
    std::vector<std::string> wantLog;
  };
  const Case cases[] = {
      {"receive", &TIdConnectionIntercept::FilterIncoming, "data<inner><outer>", {"inner@0", "outer@0"}},
      {"send", &TIdConnectionIntercept::FilterOutgoing, "data<outer><inner>", {"outer@0", "inner@0"}},
  };
  for (const Case& c : cases) {
    Chain chain;
    TMemoryStream block;
    block.WriteText("data");
    block.SetPosition(0);
    (chain.outer.*c.filter)(block);
    EXPECT_EQ(block.Bytes(), c.wantBytes) << c.direction;
    EXPECT_EQ(chain.log, c.wantLog) << c.direction;
    EXPECT_EQ(block.Position(), 0) << c.direction << ": the position was not reset after the last event";
  }
}

TEST(IdConnectionIntercept, TheOuterHearsTheConnectFirstAndTheDisconnectLast) {
  Chain chain;
  chain.outer.AttachConnection(chain.connection);
  EXPECT_EQ(chain.Attached(chain.outer), "yes");
  EXPECT_EQ(chain.Attached(chain.inner), "yes");
  chain.outer.DetachConnection();
  EXPECT_EQ(chain.outer.AttachedConnection, nullptr);
  EXPECT_EQ(chain.inner.AttachedConnection, nullptr);
  EXPECT_EQ(chain.log, (std::vector<std::string>{
                           "outer connect, inner attached: no", "inner connect, inner attached: yes",
                           "inner disconnect, inner attached: yes", "outer disconnect, inner attached: no"}));
}

TEST(IdConnectionIntercept, DestroyingTheInnerInterceptClearsTheReference) {
  TIdConnectionIntercept outer;
  auto first = std::make_unique<TIdConnectionIntercept>();
  auto second = std::make_unique<TIdConnectionIntercept>();
  outer.SetInnerIntercept(first.get());
  outer.SetInnerIntercept(second.get());
  first.reset();  // no longer referenced: its removal must leave the current one alone
  EXPECT_EQ(outer.InnerIntercept(), second.get());
  second.reset();
  EXPECT_EQ(outer.InnerIntercept(), nullptr);

  TMemoryStream block;
  block.WriteText("data");
  outer.FilterOutgoing(block);  // with no inner intercept the chain simply ends here
  outer.FilterIncoming(block);
  EXPECT_EQ(block.Bytes(), "data");
}
