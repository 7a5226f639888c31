#include "connection/IdTCPConnection.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <typeinfo>
#include <vector>

#include "connection/IdAntiFreezeBase.h"
#include "connection/IdIOHandler.h"
#include "connection/IdIOHandlerSocket.h"
#include "connection/IdIntercept.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "stack/IdSocketHandle.h"
#include "util/IdGlobal.h"
#include "util/IdMemorySize.h"
#include "util/IdStreams.h"

namespace IRS = IdResourceStrings;

namespace {

// The chunk sizes used when a buffer size below 1 is set.
constexpr std::int32_t DefaultChunkSize = 32768;
// How long PollForClose waits for data, in ms.
constexpr std::int32_t PollWait = 1;

[[noreturn]] void RaiseNotConnected() {
  throw EIdNotConnected(std::string(IRS::RSNotConnected));
}

// A memory stream whose block is exactly what it shows as a stream, so that a chunk can be received
// straight into it (a buffer that hides taken bytes in front of its data is not one).
TMemoryStream* PlainMemoryStream(TStream& AStream) {
  const std::type_info& type = typeid(AStream);
  if (type == typeid(TMemoryStream) || type == typeid(TStringStream)) return static_cast<TMemoryStream*>(&AStream);
  return nullptr;
}

// The most a promised end is believed: the machine's memory (unknown: any end), asked once.
std::int64_t BelievableEnd() {
  static const std::int64_t most = [] {
    const std::uint64_t memory = PhysicalMemoryBytes();
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(memory == 0 ? limit : std::min(memory, limit));
  }();
  return most;
}

// Room in a memory stream for the next AChunk bytes, up to AEnd (-1: no end is known). A promised
// end is believed only as far as the data bears it out: the room doubles with the bytes that came,
// and once a further doubling would pass 64 MiB the rest of the promise is reserved in one step.
// A large body therefore moves at most 64 MiB once, and is never held twice. A promise larger than
// the machine's memory, or one the memory cannot give now, is not reserved: the room goes on
// doubling with the bytes, which may well end long before it.
void MakeRoomForChunk(TMemoryStream& AStream, std::int32_t AChunk, std::int64_t AEnd) {
  constexpr std::int64_t trustedRoom = std::int64_t{64} << 20;
  const std::int64_t needed = AStream.Position() + AChunk;
  const std::int64_t capacity = AStream.Capacity();
  if (needed <= capacity || AEnd < 0) return;  // without an end, the stream's own growth serves
  std::int64_t room = std::max(needed, 2 * capacity);
  if (room > trustedRoom && AEnd <= BelievableEnd()) room = AEnd;
  try {
    AStream.Reserve(std::min(std::max(room, needed), AEnd));
  } catch (const std::bad_alloc&) {
    // No room for all of it at once: the write makes room for what came, as without a promise.
  }
}

void MaskToSevenBits(char* ABytes, std::int32_t ACount) {
  for (std::int32_t i = 0; i < ACount; ++i) ABytes[i] = static_cast<char>(ABytes[i] & 0x7F);
}

// Cuts a stream back to its position when it goes: the room made for data that did not come.
class TUnfilledRoomCut {
 public:
  explicit TUnfilledRoomCut(TStream& AStream) : stream_(AStream) {}
  ~TUnfilledRoomCut() {
    const std::int64_t position = stream_.Position();
    if (stream_.Size() > position) stream_.SetSize(position);
  }
  TUnfilledRoomCut(const TUnfilledRoomCut&) = delete;
  TUnfilledRoomCut& operator=(const TUnfilledRoomCut&) = delete;

 private:
  TStream& stream_;
};

// A file opened for reading, as a stream.
class TFileReadStream : public TStream {
 public:
  explicit TFileReadStream(const std::string& AFileName) : file_(AFileName, std::ios::binary) {
    if (!file_) return;
    file_.seekg(0, std::ios::end);
    size_ = file_.tellg();
    file_.seekg(0, std::ios::beg);
  }
  bool IsOpen() const { return file_.is_open() && size_ >= 0; }
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    file_.read(static_cast<char*>(ABuffer), ACount);
    const std::int64_t n = file_.gcount();
    file_.clear();  // the end of the file is no failure of the stream
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    static constexpr std::ios::seekdir directions[] = {std::ios::beg, std::ios::cur, std::ios::end};
    file_.seekg(AOffset, directions[AOrigin]);
    return file_.tellg();
  }
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t) override {}

 private:
  std::ifstream file_;
  std::int64_t size_ = -1;
};

}  // namespace

TIdTCPConnection::TIdTCPConnection(TComponent* AOwner)
    : TIdComponent(AOwner),
      // InputConsumed: every removal from the input queue is read progress.
      inputQueue_([this](TIdSimpleBuffer&, std::int32_t ACount) { WorkProgress(wmRead, ACount); }) {}

TIdTCPConnection::~TIdTCPConnection() {
  try {
    TIdTCPConnection::DropSocket();
  } catch (...) {
    // An intercept's OnDisconnect may throw, and a destructor has nobody to pass that on to.
  }
  ReleaseOwnedIOHandler();
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* AValue) {
  if (AValue == ioHandler_) return;
  if (ownedIOHandler_) {
    ReleaseOwnedIOHandler();
  } else {
    RemoveFreeNotification(ioHandler_);
  }
  ioHandler_ = AValue;
  socketHandler_ = dynamic_cast<TIdIOHandlerSocket*>(AValue);
  FreeNotification(AValue);
}

void TIdTCPConnection::AdoptIOHandler(std::unique_ptr<TIdIOHandler> AValue) {
  SetIOHandler(AValue.get());
  ownedIOHandler_ = std::move(AValue);
}

void TIdTCPConnection::SetIntercept(TIdConnectionIntercept* AValue) {
  if (AValue == intercept_) return;
  RemoveFreeNotification(intercept_);
  intercept_ = AValue;
  FreeNotification(AValue);
}

void TIdTCPConnection::RemovalNotice(TComponent& AComponent) {
  if (&AComponent == ioHandler_) {
    ioHandler_ = nullptr;
    socketHandler_ = nullptr;
  }
  if (&AComponent == intercept_) intercept_ = nullptr;
}

void TIdTCPConnection::NotifyDisconnected() {
  if (OnDisconnected) OnDisconnected(*this);
}

void TIdTCPConnection::ResetReceiveState() {
  inputQueue_.ClearBuffer();
  peerClosed_ = false;
}

std::string TIdTCPConnection::ReceiveAll() {
  std::string result;
  WithWorkSpan(wmRead, 0, [&] {
    while (IsConnected()) result += ReceiveAvailable();
  });
  return result;
}

void TIdTCPConnection::DetectDisconnect(bool ARaiseIfDisconnected, bool AIgnoreBuffer) {
  bool disconnected = false;
  if (peerClosed_ || ioHandler_ == nullptr) {
    // Without an I/O handler there is nothing that could have closed.
    if (ioHandler_ != nullptr) {
      if (ioHandler_->HasTransport()) {
        DropSocket();
        ReportStatus(hsDisconnected);
        NotifyDisconnected();
      }
      disconnected = true;
    }
  } else {
    disconnected = !ioHandler_->HasTransport();
  }
  if (disconnected && ARaiseIfDisconnected && (AIgnoreBuffer || inputQueue_.Size() == 0)) {
    throw EIdConnClosedGracefully(std::string(IRS::RSConnectionClosedGracefully));
  }
}

void TIdTCPConnection::PollForClose(bool ARaiseIfDisconnected) {
  FillInputBuffer(ARaiseIfDisconnected, PollWait, false);
}

bool TIdTCPConnection::IsConnected() {
  DetectDisconnect(false, false);
  return ioHandler_ != nullptr && ioHandler_->HasTransport();
}

void TIdTCPConnection::CloseConnection() {
  ReportStatus(hsDisconnecting);
  DropSocket();
  if (ownedIOHandler_) ReleaseOwnedIOHandler();
  NotifyDisconnected();
  ReportStatus(hsDisconnected);
}

void TIdTCPConnection::ReleaseOwnedIOHandler() {
  // The references go first: destroying the handler may run code that asks for them.
  ioHandler_ = nullptr;
  socketHandler_ = nullptr;
  ownedIOHandler_.reset();
}

void TIdTCPConnection::DropSocket() {
  if (ioHandler_ == nullptr) return;
  peerClosed_ = true;
  // Only an intercept that heard of the connect hears of the disconnect.
  if (intercept_ != nullptr && intercept_->AttachedConnection == this) {
    try {
      intercept_->DetachConnection();
    } catch (...) {
      ioHandler_->CloseTransport();  // the socket closes even when OnDisconnect fails
      throw;
    }
  }
  ioHandler_->CloseTransport();
}

std::int32_t TIdTCPConnection::FillInputBuffer(bool ARaiseIfDisconnected, std::int32_t ATimeout, bool ARaiseOnTimeout) {
  const std::int32_t wait = ResolveWait(ATimeout);
  DetectDisconnect(ARaiseIfDisconnected, false);
  if (!IsConnected()) {
    if (ARaiseIfDisconnected) RaiseNotConnected();
    return 0;
  }
  std::int32_t n = 0;
  do {
    if (!ioHandler_->WaitForData(wait)) {
      if (ARaiseOnTimeout) throw EIdReadTimeout(std::string(IRS::RSReadTimeout));
      return -1;
    }
    // The window's messages processed during the wait may have removed the I/O handler.
    n = 0;
    if (ioHandler_ != nullptr) {
      const std::int32_t size = RecvChunkSize();
      // The queue may still hold the scratch's block with bytes in it: it keeps a copy of them.
      inputQueue_.ReturnBorrowedBlock(size);
      // Every byte the receive hands over is written before it is read: no zeros needed.
      receiveScratch_.SetSizeForOverwrite(size);
      n = ioHandler_->ReceiveRaw(receiveScratch_.Memory(), size);
    } else if (ARaiseIfDisconnected) {
      RaiseNotConnected();
    }
    peerClosed_ = n == 0;
    if (n > 0) {
      n = QueueReceived(n);
    } else if (n < 0) {
      // With bytes queued the reader takes them first and hears of the close after.
      DropIfGone(n, {Id_WSAESHUTDOWN, Id_WSAECONNABORTED}, inputQueue_.Size() == 0);
      n = 0;
    }
    DetectDisconnect(ARaiseIfDisconnected, false);
  } while (n == 0 && IsConnected());
  return n;
}

std::int32_t TIdTCPConnection::QueueReceived(std::int32_t ACount) {
  if (intercept_ != nullptr) {
    // The intercept may rewrite the block and change its length.
    receiveScratch_.SetSize(ACount);
    receiveScratch_.SetPosition(0);
    intercept_->FilterIncoming(receiveScratch_);
    ACount = static_cast<std::int32_t>(receiveScratch_.Size());
  }
  char* bytes = receiveScratch_.Memory();
  if (ASCIIFilter) MaskToSevenBits(bytes, ACount);
  if (intercept_ == nullptr) {
    receiveScratch_.SetSize(ACount);  // a shrink: the rest of the block stays for the next receive
    if (inputQueue_.BorrowBlock(receiveScratch_, RecvChunkSize())) return ACount;
  }
  inputQueue_.Seek(0, soEnd);
  inputQueue_.Write(bytes, ACount);
  return ACount;
}

inline void TIdTCPConnection::TakeLine(std::int32_t ACount, std::int32_t ATaken, std::string& VLine) {
  VLine.assign(inputQueue_.UnreadData(), static_cast<std::size_t>(ACount));
  inputQueue_.DropBytes(ATaken);
}

std::string TIdTCPConnection::ReceiveLine(std::string_view ATerminator, std::int32_t ATimeout,
                                          std::int32_t AMaxLength) {
  std::string line;
  ReceiveLineInto(line, ATerminator, ATimeout, AMaxLength);
  return line;
}

void TIdTCPConnection::ReceiveLineInto(std::string& VLine, std::string_view ATerminator, std::int32_t ATimeout,
                                       std::int32_t AMaxLength) {
  const std::int64_t maxLength = AMaxLength == -1 ? MaxLineLength : AMaxLength;
  const std::string_view terminator = ATerminator.empty() ? std::string_view("\n") : ATerminator;
  const auto overlap = static_cast<std::int64_t>(terminator.size()) - 1;
  lineWasSplit_ = false;
  lineEndedEarly_ = false;
  std::int64_t found = 0;     // 1-based position of the terminator in the unread bytes; 0: none yet
  std::int64_t searched = 0;  // unread bytes already searched, never searched again
  for (;;) {
    const std::int64_t size = inputQueue_.Size();
    if (found == 0 && size > searched) {
      // Searching again from a little before the new bytes finds a terminator that straddles them.
      const std::int64_t from = searched - std::min(searched, overlap);
      const std::size_t hit =
          FindInMemory(terminator, inputQueue_.UnreadData() + from, static_cast<std::size_t>(size - from));
      if (hit != 0) found = from + static_cast<std::int64_t>(hit);
      searched = size;
    }
    if (found != 0) {
      if (maxLength != 0 && found - 1 > maxLength) return SplitLongLine(static_cast<std::int32_t>(maxLength), VLine);
      std::int64_t length = found - 1;
      if (terminator == "\n" && length > 0 && inputQueue_.UnreadData()[length - 1] == '\r') --length;
      return TakeLine(static_cast<std::int32_t>(length), static_cast<std::int32_t>(found + overlap), VLine);
    }
    // More than the limit is queued and none of it ends the line.
    if (maxLength != 0 && searched > maxLength) return SplitLongLine(static_cast<std::int32_t>(maxLength), VLine);
    // A closed connection raises now even though bytes are queued: they can never complete a line.
    DetectDisconnect(true, true);
    if (FillInputBuffer(true, ATimeout, ATimeout == DefaultWait) <= 0) {
      // The peer closed during this cycle with an unfinished line queued, or an explicit time-out
      // passed; the queued bytes stay.
      lineEndedEarly_ = true;
      VLine.clear();
      return;
    }
  }
}

void TIdTCPConnection::SplitLongLine(std::int32_t AMaxLength, std::string& VLine) {
  if (MaxLineAction == maException) {
    throw EIdReadLnMaxLineLengthExceeded(std::string(IRS::RSReadLnMaxLineLengthExceeded));
  }
  lineWasSplit_ = true;
  TakeLine(AMaxLength, AMaxLength, VLine);  // the rest begins the next line
}

void TIdTCPConnection::ReceiveExact(void* ADestination, std::int32_t ACount) {
  if (ACount <= 0 || ADestination == nullptr) return;
  while (inputQueue_.Size() < ACount) {
    FillInputBuffer(true, DefaultWait, true);
    DetectDisconnect(true, true);
  }
  std::memcpy(ADestination, inputQueue_.UnreadData(), static_cast<std::size_t>(ACount));
  inputQueue_.DropBytes(ACount);
}

void TIdTCPConnection::ReceiveToStream(TStream& AStream, std::int64_t AByteCount, bool AUntilClose) {
  if (AByteCount == -1 && !AUntilClose) AByteCount = ReceiveInt32(true);
  const std::int64_t end = AByteCount >= 0 ? AStream.Position() + AByteCount : -1;
  const TUnfilledRoomCut cut(AStream);  // after the work span's end, on every path
  const auto workCount =
      static_cast<std::int32_t>(std::min<std::int64_t>(AByteCount, std::numeric_limits<std::int32_t>::max()));
  WithWorkSpan(wmRead, AUntilClose ? 0 : workCount, [&] {
    std::int64_t remaining = AUntilClose ? std::numeric_limits<std::int64_t>::max() : AByteCount;
    remaining -= CopyQueuedTo(AStream, remaining);
    if (remaining <= 0) return;  // all of it was queued already, as a short body mostly is
    // No stream is sized for a count that has not arrived, which would hold memory that the peer may
    // never fill: each chunk of a memory stream makes its own room, any other stream grows as written.
    TMemoryStream* memory = PlainMemoryStream(AStream);
    const std::int32_t chunk = static_cast<std::int32_t>(std::min<std::int64_t>(remaining, RecvChunkSize()));
    std::vector<char> block;  // only for chunks that pass the intercept
    bool closed = false;
    while (!closed && remaining > 0 && IsConnected()) {
      const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(remaining, chunk));
      if (memory != nullptr) MakeRoomForChunk(*memory, count, end);
      remaining -= ReceiveChunk(AStream, block, count, AUntilClose, closed);
    }
  });
}

std::int64_t TIdTCPConnection::CopyQueuedTo(TStream& AStream, std::int64_t AMaximum) {
  const std::int64_t count = std::min(inputQueue_.Size(), AMaximum);
  if (count <= 0) return 0;
  AStream.WriteBuffer(inputQueue_.UnreadData(), count);
  inputQueue_.DropBytes(static_cast<std::int32_t>(count));
  return count;
}

std::int32_t TIdTCPConnection::ReceiveChunk(TStream& AStream, std::vector<char>& VBlock, std::int32_t ACount,
                                            bool AUntilClose, bool& VClosed) {
  if (intercept_ != nullptr || inputQueue_.Size() != 0) {
    // An intercept must see every received block, so the bytes go through the input queue.
    VBlock.resize(static_cast<std::size_t>(ACount));
    std::int32_t got = ACount;
    try {
      ReceiveExact(VBlock.data(), ACount);  // reports the chunk as read progress
    } catch (const EIdConnClosedGracefully&) {
      if (!AUntilClose) throw;
      // The last bytes before the close make no progress event. They go to the stream from the
      // queue: an intercept may have queued more than the chunk's block holds.
      got = static_cast<std::int32_t>(inputQueue_.Size());
      AStream.WriteBuffer(inputQueue_.UnreadData(), got);
      inputQueue_.ClearBuffer();
      VClosed = true;
      return got;
    }
    AStream.WriteBuffer(VBlock.data(), got);
    return got;
  }
  std::int32_t got = 0;
  if (TMemoryStream* memory = PlainMemoryStream(AStream)) {
    const std::int64_t position = memory->Position();
    if (memory->Size() < position + ACount) memory->SetSize(position + ACount);
    got = ReceiveStraight(memory->Memory() + position, ACount, AUntilClose);
    memory->SetPosition(position + got);
  } else {
    // The queue is empty, so the receive block is free: the chunk lands there.
    receiveScratch_.SetSizeForOverwrite(ACount);
    got = ReceiveStraight(receiveScratch_.Memory(), ACount, AUntilClose);
    AStream.WriteBuffer(receiveScratch_.Memory(), got);
  }
  if (got < ACount) {
    VClosed = true;  // the last bytes before the close make no progress event
    return got;
  }
  WorkProgress(wmRead, got);
  return got;
}

std::int32_t TIdTCPConnection::ReceiveStraight(char* ADestination, std::int32_t ACount, bool AUntilClose) {
  std::int32_t got = 0;
  try {
    while (got < ACount) {
      const std::int32_t n = ReceiveOnceInto(ADestination + got, ACount - got, got);
      if (n == 0) break;
      got += n;
    }
    if (got == ACount) return got;
    if (AUntilClose && ioHandler_ != nullptr) {
      DetectDisconnect(false, false);  // completes the disconnect; the close ends the stream
      return got;
    }
  } catch (...) {
    ParkInQueue(ADestination, got);
    throw;
  }
  // Closed before the count was complete: the chunk's bytes wait in the input queue, as if they
  // had been received there, and the reader hears of the close.
  ParkInQueue(ADestination, got);
  DetectDisconnect(true, true);  // raises EIdConnClosedGracefully: the transport is closed
  RaiseNotConnected();           // or there is no I/O handler any more
}

std::int32_t TIdTCPConnection::ReceiveOnceInto(char* ADestination, std::int32_t ACount, std::int32_t APending) {
  if (!IsConnected()) return 0;
  if (!ioHandler_->WaitForData(ResolveWait(DefaultWait))) throw EIdReadTimeout(std::string(IRS::RSReadTimeout));
  if (ioHandler_ == nullptr) return 0;  // removed while the window's messages were processed
  const std::int32_t n = ioHandler_->ReceiveRaw(ADestination, ACount);
  peerClosed_ = n == 0;
  if (n > 0) {
    if (ASCIIFilter) MaskToSevenBits(ADestination, n);
    return n;
  }
  // Bytes of this chunk already received count as queued: the reader gets them first.
  if (n < 0) DropIfGone(n, {Id_WSAESHUTDOWN, Id_WSAECONNABORTED}, APending == 0 && inputQueue_.Size() == 0);
  return 0;
}

void TIdTCPConnection::ParkInQueue(const char* ABytes, std::int32_t ACount) {
  if (ACount <= 0) return;
  inputQueue_.Seek(0, soEnd);
  inputQueue_.Write(ABytes, ACount);
}

std::int32_t TIdTCPConnection::ReceiveInt32(bool AFromNetworkOrder) {
  std::uint32_t value = 0;
  ReceiveExact(&value, sizeof value);
  if (AFromNetworkOrder) value = Stack().NetToHost32(value);
  return static_cast<std::int32_t>(value);
}

std::string TIdTCPConnection::ReceiveAvailable() {
  if (IsConnected()) FillInputBuffer(false, DefaultWait, true);
  return inputQueue_.TakeText(static_cast<std::int32_t>(inputQueue_.Size()));
}

void TIdTCPConnection::SendBytes(const void* ASource, std::int32_t ACount, bool ANow) {
  if (ACount <= 0 || ASource == nullptr) return;
  DetectDisconnect(true, true);
  if (!IsConnected()) RaiseNotConnected();
  const auto* bytes = static_cast<const char*>(ASource);
  if (sendBatch_ && !ANow) {
    sendBatch_->Seek(0, soEnd);
    sendBatch_->Write(bytes, ACount);
    if (sendBatchThreshold_ > 0 && sendBatch_->Size() >= sendBatchThreshold_) FlushSendBatch(sendBatchThreshold_);
    return;
  }
  if (intercept_ == nullptr) {
    SendAll(bytes, ACount);
    return;
  }
  // The intercept may rewrite the block and change its length; what it leaves is what goes out.
  TIdSimpleBuffer block;
  block.Write(bytes, ACount);
  block.SetPosition(0);
  intercept_->FilterOutgoing(block);
  SendAll(block.Memory(), static_cast<std::int32_t>(block.Size()));
}

void TIdTCPConnection::SendAll(const char* ABytes, std::int32_t ACount) {
  std::int32_t sent = 0;
  while (sent < ACount) {
    const std::int32_t s = Transport().SendRaw(ABytes + sent, ACount - sent);
    TIdAntiFreezeBase::YieldToGui(false, false);
    peerClosed_ = s == 0;
    DetectDisconnect(true, false);
    DropIfGone(s, {Id_WSAESHUTDOWN, Id_WSAECONNABORTED, Id_WSAECONNRESET}, true);
    WorkProgress(wmWrite, s);
    sent += s;
  }
}

void TIdTCPConnection::SendText(std::string_view AText) {
  if (!AText.empty()) SendBytes(AText.data(), static_cast<std::int32_t>(AText.size()), false);
}

void TIdTCPConnection::SendLine(std::string_view AText) {
  std::string line(AText);
  line += "\r\n";
  SendText(line);
}

void TIdTCPConnection::SendFromStream(TStream& AStream, bool AAll, bool AWriteLength, std::int32_t ASize) {
  if (AAll) AStream.SetPosition(0);
  const std::int64_t start = AStream.Position();
  const std::int64_t end = ASize == 0 ? AStream.Size() : start + ASize;
  const auto total =
      static_cast<std::int32_t>(std::min<std::int64_t>(end - start, std::numeric_limits<std::int32_t>::max()));
  if (AWriteLength) SendInt32(total, true);
  WithWorkSpan(wmWrite, total, [&] {
    const std::int32_t blockSize = SendChunkSize();
    std::vector<char> block;
    for (;;) {
      const std::int64_t wanted = std::min<std::int64_t>(end - AStream.Position(), blockSize);
      if (wanted <= 0) break;
      block.resize(static_cast<std::size_t>(blockSize));
      const std::int64_t read = AStream.Read(block.data(), wanted);
      if (read == 0) throw EIdNoDataToRead(std::string(IRS::RSNoDataToRead));
      SendBytes(block.data(), static_cast<std::int32_t>(read), false);
    }
  });
}

void TIdTCPConnection::SendInt32(std::int32_t AValue, bool AToNetworkOrder) {
  auto value = static_cast<std::uint32_t>(AValue);
  if (AToNetworkOrder) value = Stack().HostToNet32(value);
  SendBytes(&value, sizeof value, false);
}

std::int64_t TIdTCPConnection::SendFile(const std::string& AFileName, bool AAllowWholeFileSend) {
  std::error_code ignored;
  TFileReadStream file(AFileName);
  if (!std::filesystem::exists(AFileName, ignored) || !file.IsOpen()) {
    throw EIdFileNotFound(Format(IRS::RSFileNotFound, {AFileName}));
  }
  if (ServeFileHook != nullptr && intercept_ == nullptr && AAllowWholeFileSend && socketHandler_ != nullptr &&
      socketHandler_->HasTransport()) {
    return ServeFileHook(socketHandler_->BoundSocket()->SocketId(), AFileName);
  }
  SendFromStream(file, true, false, 0);
  return file.Size();
}

void TIdTCPConnection::BeginSendBatch(std::int32_t AThreshold) {
  if (!sendBatch_) sendBatch_ = std::make_unique<TIdSimpleBuffer>();
  sendBatchThreshold_ = AThreshold;
}

void TIdTCPConnection::FlushSendBatch(std::int32_t ACount) {
  if (!sendBatch_ || sendBatch_->Size() == 0) return;
  if (ACount != -1 && sendBatch_->Size() >= ACount) {
    SendBytes(sendBatch_->Memory(), ACount, true);
    sendBatch_->DropBytes(ACount);
    return;
  }
  SendBytes(sendBatch_->Memory(), static_cast<std::int32_t>(sendBatch_->Size()), true);
  sendBatch_->Clear();
}

void TIdTCPConnection::EndSendBatch() {
  // Taken out first, so the batch is closed on every path, also when sending fails.
  const std::unique_ptr<TIdSimpleBuffer> batch = std::move(sendBatch_);
  if (batch) SendBytes(batch->Memory(), static_cast<std::int32_t>(batch->Size()), true);
}

void TIdTCPConnection::DiscardSendBatch() {
  if (sendBatch_) sendBatch_->Clear();
}

std::int32_t TIdTCPConnection::ResolveWait(std::int32_t ATimeout) const {
  if (ATimeout != DefaultWait) return ATimeout;
  return ReadTimeout == 0 ? EndlessWait : ReadTimeout;
}

std::int32_t TIdTCPConnection::RecvChunkSize() const {
  return RecvBufferSize < 1 ? DefaultChunkSize : RecvBufferSize;
}

std::int32_t TIdTCPConnection::SendChunkSize() const {
  return SendBufferSize < 1 ? DefaultChunkSize : SendBufferSize;
}

void TIdTCPConnection::DropIfGone(std::int32_t AResult, std::initializer_list<std::int32_t> AGoneCodes,
                                  bool ARaiseIfGone) {
  if (!Stack().CheckSocketResult(AResult, AGoneCodes)) return;  // raises any other failure
  const std::int32_t code = Stack().LastErrorCode;              // read before closing the socket can change it
  if (ioHandler_ != nullptr) DropSocket();
  if (ARaiseIfGone) Stack().RaiseForError(code);
}

TIdIOHandler& TIdTCPConnection::Transport() {
  if (ioHandler_ == nullptr) RaiseNotConnected();  // removed while the window's messages were processed
  return *ioHandler_;
}
