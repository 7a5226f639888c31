// A connection intercept: told when its connection is made and dropped, and shown every block of
// bytes received and every block about to be sent, which it may rewrite. Intercepts chain like the
// layers of a protocol stack: each holds an inner one that is closer to the wire, the connection
// calls the outermost, and so the inner one sees received bytes first and outgoing bytes last.
#pragma once

#include <functional>

#include "connection/IdBaseComponent.h"
#include "util/IdStreams.h"

class TIdConnectionIntercept;

using TIdInterceptNotifyEvent = std::function<void(TIdConnectionIntercept& ASender)>;
// AStream holds exactly the block, positioned at 0; a handler may rewrite it and change its size.
using TIdInterceptStreamEvent = std::function<void(TIdConnectionIntercept& ASender, TStream& AStream)>;

class TIdConnectionIntercept : public TIdBaseComponent {
 public:
  using TIdBaseComponent::TIdBaseComponent;

  // The connection it serves while attached; none while detached.
  TComponent* AttachedConnection = nullptr;
  TIdConnectionIntercept* InnerIntercept() const { return innerIntercept_; }
  // Refers to AValue without owning it, and asks to be told when it is destroyed.
  void SetInnerIntercept(TIdConnectionIntercept* AValue);
  bool ClientSide = true;  // marks use on the client side; nothing reads it

  TIdInterceptNotifyEvent OnConnect;
  TIdInterceptNotifyEvent OnDisconnect;
  TIdInterceptStreamEvent OnReceive;
  TIdInterceptStreamEvent OnSend;

  // Passed on to the inner intercept, if any.
  virtual void ChainAttach(TComponent& AConnection);
  virtual void ChainDetach();
  virtual void ChainIncoming(TStream& AStream);
  virtual void ChainOutgoing(TStream& AStream);

  // Outer first: this one hears OnConnect before the inner one is attached.
  virtual void AttachConnection(TComponent& AConnection);
  // Inner first: the inner one is detached before this one hears OnDisconnect.
  virtual void DetachConnection();
  // The inner one filters first, then OnReceive; the stream is rewound after the event.
  virtual void FilterIncoming(TStream& AStream);
  // OnSend first, then the inner one; the stream is rewound after the event.
  virtual void FilterOutgoing(TStream& AStream);

 protected:
  void RemovalNotice(TComponent& AComponent) override;

 private:
  TIdConnectionIntercept* innerIntercept_ = nullptr;
};
