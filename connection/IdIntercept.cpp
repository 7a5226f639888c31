/*
 * Each event method pairs this intercept's own handler with a Chain method that makes the same
 * call on the inner intercept, so one call walks down the whole chain. A layer without a handler
 * still passes the call on. Both filters hand on the one stream, so a layer works on whatever the
 * layer before it left there.
 */
#include "connection/IdIntercept.h"

void TIdConnectionIntercept::SetInnerIntercept(TIdConnectionIntercept* AValue) {
  if (innerIntercept_ == AValue) return;
  if (innerIntercept_ != nullptr) RemoveFreeNotification(innerIntercept_);
  innerIntercept_ = AValue;
  FreeNotification(innerIntercept_);
}

void TIdConnectionIntercept::ChainAttach(TComponent& AConnection) {
  if (innerIntercept_ != nullptr) innerIntercept_->AttachConnection(AConnection);
}

void TIdConnectionIntercept::ChainDetach() {
  if (innerIntercept_ != nullptr) innerIntercept_->DetachConnection();
}

void TIdConnectionIntercept::ChainIncoming(TStream& AStream) {
  if (innerIntercept_ != nullptr) innerIntercept_->FilterIncoming(AStream);
}

void TIdConnectionIntercept::ChainOutgoing(TStream& AStream) {
  if (innerIntercept_ != nullptr) innerIntercept_->FilterOutgoing(AStream);
}

void TIdConnectionIntercept::AttachConnection(TComponent& AConnection) {
  AttachedConnection = &AConnection;
  if (OnConnect) OnConnect(*this);
  ChainAttach(AConnection);
}

void TIdConnectionIntercept::DetachConnection() {
  ChainDetach();
  if (OnDisconnect) OnDisconnect(*this);
  // Cleared last, so that an OnDisconnect handler can still reach the connection.
  AttachedConnection = nullptr;
}

void TIdConnectionIntercept::FilterIncoming(TStream& AStream) {
  ChainIncoming(AStream);
  if (!OnReceive) return;
  OnReceive(*this, AStream);
  // The handler may leave the position anywhere; the next reader needs the first byte.
  AStream.SetPosition(0);
}

void TIdConnectionIntercept::FilterOutgoing(TStream& AStream) {
  if (OnSend) {
    OnSend(*this, AStream);
    AStream.SetPosition(0);
  }
  ChainOutgoing(AStream);
}

void TIdConnectionIntercept::RemovalNotice(TComponent& AComponent) {
  if (&AComponent == innerIntercept_) innerIntercept_ = nullptr;
}
