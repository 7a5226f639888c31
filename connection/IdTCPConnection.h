// The blocking, buffered byte-stream connection on which a protocol writes its requests and reads
// its responses. It sits on an I/O handler and adds an input queue that every read fills through
// one receive cycle (FillInputBuffer), reads of a line, of an exact count and of a count or
// everything up to the peer's close into a stream, writes of bytes, lines and streams in chunks,
// optionally collected into one send batch, read and write progress, and the detection of a peer
// that has closed the connection.
//
// A peer's close is reported to a reader only after the reader has taken everything that arrived
// before it, unless the reader needs more than is there.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connection/IdBuffer.h"
#include "connection/IdComponent.h"
#include "stack/IdStack.h"

class TIdConnectionIntercept;
class TIdIOHandler;
class TIdIOHandlerSocket;
class TStream;

enum TIdMaxLineAction : std::uint8_t { maException, maSplit };

using TIdNotifyEvent = std::function<void(TComponent& Sender)>;

class TIdTCPConnection : public TIdComponent {
 public:
  explicit TIdTCPConnection(TComponent* AOwner = nullptr);
  // Drops the socket and destroys an I/O handler the connection made.
  ~TIdTCPConnection() override;

  // Every received byte is masked to its low 7 bits before it enters the input queue.
  bool ASCIIFilter = false;
  std::int32_t MaxLineLength = 16384;            // longest line ReceiveLine returns; 0: no limit
  TIdMaxLineAction MaxLineAction = maException;  // maSplit returns the first MaxLineLength bytes
  std::int32_t ReadTimeout = 0;                  // ms a receive waits when given DefaultWait; 0: no limit
  // Most bytes one receive call takes, and the chunk of ReceiveToStream; below 1 means 32768.
  std::int32_t RecvBufferSize = 32768;
  // Chunk of SendFromStream; below 1 means 32768.
  std::int32_t SendBufferSize = 32768;
  TIdNotifyEvent OnDisconnected;  // raised when the connection has been closed, by either side

  // The transport: referenced, or owned when the connection made it. Setting it destroys an owned
  // one first; a referenced one that is destroyed elsewhere is cleared.
  TIdIOHandler* IOHandler() const { return ioHandler_; }
  void SetIOHandler(TIdIOHandler* AValue);
  bool OwnsIOHandler() const { return ownedIOHandler_ != nullptr; }
  // The I/O handler when it is a socket I/O handler, otherwise none.
  TIdIOHandlerSocket* SocketHandler() const { return socketHandler_; }
  // The filter chain that sees connect, disconnect and all data; referenced, not owned.
  TIdConnectionIntercept* Intercept() const { return intercept_; }
  void SetIntercept(TIdConnectionIntercept* AValue);

  // Received bytes not yet taken by a reader.
  TIdManagedBuffer& InputQueue() { return inputQueue_; }
  // The last receive or send found the connection closed, or it was closed from this side.
  bool PeerClosed() const { return peerClosed_; }
  // The last ReceiveLine returned a line cut at the length limit.
  bool LineWasSplit() const { return lineWasSplit_; }
  // The last ReceiveLine returned an empty result because a receive cycle brought nothing: the
  // peer closed with an unfinished line queued, or an explicit time-out passed.
  bool LineEndedEarly() const { return lineEndedEarly_; }

  // Raises OnDisconnected.
  virtual void NotifyDisconnected();
  // Empties the input queue and clears PeerClosed (before each connect).
  virtual void ResetReceiveState();
  // Everything until the peer closes, in one read work span.
  virtual std::string ReceiveAll();
  // Completes a disconnect the last receive or send found (drops the socket, hsDisconnected,
  // OnDisconnected). With ARaiseIfDisconnected, a closed connection raises EIdConnClosedGracefully
  // when nothing is queued or AIgnoreBuffer is set.
  virtual void DetectDisconnect(bool ARaiseIfDisconnected, bool AIgnoreBuffer);
  // Queues whatever has arrived within 1 ms and completes a disconnect; never a read time-out.
  virtual void PollForClose(bool ARaiseIfDisconnected);
  // There is an I/O handler with an open transport; asking may complete a disconnect.
  virtual bool IsConnected();
  // hsDisconnecting, drops the socket, destroys an owned I/O handler, OnDisconnected,
  // hsDisconnected.
  virtual void CloseConnection();
  // Detaches an attached intercept and closes the transport, without status or disconnect events.
  virtual void DropSocket();
  // One receive cycle: waits up to ATimeout ms (DefaultWait: ReadTimeout, 0 there meaning no
  // limit) and queues what arrives, through the intercept and the ASCII filter. Result: the bytes
  // added; 0 when the connection closed or was not connected; -1 on a time-out that is not raised
  // (EIdReadTimeout otherwise).
  virtual std::int32_t FillInputBuffer(bool ARaiseIfDisconnected, std::int32_t ATimeout, bool ARaiseOnTimeout);
  // One line without its terminator (empty: LF; with LF a CR before it goes too). AMaxLength -1
  // means MaxLineLength. A longer line raises EIdReadLnMaxLineLengthExceeded, taking nothing, or
  // with maSplit is cut (LineWasSplit). An explicit ATimeout (not DefaultWait) ends the call with
  // an empty line and LineEndedEarly when a wait of that long brings nothing; with DefaultWait the
  // time-out is ReadTimeout and raises EIdReadTimeout.
  virtual std::string ReceiveLine(std::string_view ATerminator = "\n", std::int32_t ATimeout = DefaultWait,
                                  std::int32_t AMaxLength = -1);
  // ReceiveLine into VLine, whose memory is reused; after an exception VLine may hold anything.
  void ReceiveLineInto(std::string& VLine, std::string_view ATerminator = "\n", std::int32_t ATimeout = DefaultWait,
                       std::int32_t AMaxLength = -1);
  // The bytes of AText; nothing, and no check of the connection, for an empty text.
  virtual void SendText(std::string_view AText);
  // AText and CR LF, in one send.
  virtual void SendLine(std::string_view AText);
  // The stream's bytes in chunks of SendBufferSize inside a write work span: from its start when
  // AAll, else from its position; ASize bytes, or up to its end for 0; with AWriteLength the count
  // first, as 4 bytes in network order. EIdNoDataToRead when the stream ends early.
  virtual void SendFromStream(TStream& AStream, bool AAll = true, bool AWriteLength = false, std::int32_t ASize = 0);
  // The file's bytes: through the stack's whole-file sender when there is one, no intercept is set,
  // AAllowWholeFileSend holds and the transport is a socket; else as a stream. The bytes sent.
  // EIdFileNotFound for a missing file.
  virtual std::int64_t SendFile(const std::string& AFileName, bool AAllowWholeFileSend = true);

  // Exactly ACount bytes into ADestination; a close before they have all arrived raises
  // EIdConnClosedGracefully and leaves what came queued.
  void ReceiveExact(void* ADestination, std::int32_t ACount);
  // AByteCount bytes, or with AUntilClose everything until the peer closes, written to AStream at
  // its position in chunks of RecvBufferSize, inside a read work span. AByteCount -1 without
  // AUntilClose reads the count from the wire first (ReceiveInt32). For a known count a memory
  // stream makes room as the data bears the count out (address space, committed only as bytes
  // come); other streams grow as they are written. Room made but not filled is cut off again on
  // every path. A close before the count is complete raises EIdConnClosedGracefully and leaves the
  // unfinished chunk queued.
  // The work span's count is clamped to 2147483647; the count itself is 64-bit.
  void ReceiveToStream(TStream& AStream, std::int64_t AByteCount, bool AUntilClose = false);
  // 4 bytes as an integer, from network byte order when asked.
  std::int32_t ReceiveInt32(bool AFromNetworkOrder = true);
  // One receive cycle, then everything in the input queue.
  std::string ReceiveAvailable();

  // ACount bytes; with ANow false and a send batch open, collected in the batch instead.
  // EIdNotConnected without an open connection.
  void SendBytes(const void* ASource, std::int32_t ACount, bool ANow = false);
  // 4 bytes, in network byte order when asked.
  void SendInt32(std::int32_t AValue, bool AToNetworkOrder = true);
  // Opens a send batch: SendBytes collects until EndSendBatch, or until the batch holds AThreshold
  // bytes (0 or less: never), when that many go out. A batch already open keeps its bytes and
  // takes the new threshold.
  void BeginSendBatch(std::int32_t AThreshold = -1);
  // Sends the first ACount bytes of the batch, or all of them for -1 or a count larger than the
  // batch. Without an open batch, nothing happens.
  void FlushSendBatch(std::int32_t ACount = -1);
  // Sends the whole batch and closes it (closed also when sending fails).
  void EndSendBatch();
  // Empties the batch without sending; it stays open.
  void DiscardSendBatch();
  bool SendBatchOpen() const { return sendBatch_ != nullptr; }

 protected:
  void RemovalNotice(TComponent& AComponent) override;
  // Installs an I/O handler that the connection made and now owns.
  void AdoptIOHandler(std::unique_ptr<TIdIOHandler> AValue);

 private:
  // The wait a receive cycle makes for ATimeout.
  std::int32_t ResolveWait(std::int32_t ATimeout) const;
  std::int32_t RecvChunkSize() const;
  std::int32_t SendChunkSize() const;
  // The I/O handler; EIdNotConnected when there is none.
  TIdIOHandler& Transport();
  // Appends the ACount bytes of the receive scratch to the input queue, through the intercept and
  // the ASCII filter; the number appended. Without an intercept, an input queue that holds no bytes
  // takes the scratch's block itself instead of a copy.
  std::int32_t QueueReceived(std::int32_t ACount);
  // A line longer than AMaxLength: raised, or with maSplit its first AMaxLength bytes into VLine.
  void SplitLongLine(std::int32_t AMaxLength, std::string& VLine);
  // Moves the first ACount queued bytes into VLine, then takes ATaken bytes from the queue.
  void TakeLine(std::int32_t ACount, std::int32_t ATaken, std::string& VLine);
  // Writes up to AMaximum queued bytes to AStream and takes them from the queue; how many.
  std::int64_t CopyQueuedTo(TStream& AStream, std::int64_t AMaximum);
  // One chunk of ReceiveToStream, written to AStream: ACount bytes, or fewer when AUntilClose and
  // the peer closed (VClosed). Without an intercept the bytes are received straight into the
  // stream's memory, or for other streams into the receive scratch, which the empty input queue
  // does not hold then, bypassing the queue. With one they pass the queue into VBlock.
  std::int32_t ReceiveChunk(TStream& AStream, std::vector<char>& VBlock, std::int32_t ACount, bool AUntilClose,
                            bool& VClosed);
  // Receives ACount bytes into ADestination with the waits and close handling of the receive
  // cycle. Bytes that cannot be delivered (on a failure, or a close without AUntilClose) are put
  // in the input queue, where the receive cycle would have left them.
  std::int32_t ReceiveStraight(char* ADestination, std::int32_t ACount, bool AUntilClose);
  // One wait and one receive into ADestination: the bytes received, or 0 when the connection has
  // closed. APending bytes of the chunk already arrived count as queued.
  std::int32_t ReceiveOnceInto(char* ADestination, std::int32_t ACount, std::int32_t APending);
  void ParkInQueue(const char* ABytes, std::int32_t ACount);
  // After a receive or send that gave AResult: a failure with one of AGoneCodes means the
  // connection is gone rather than broken, so the socket is dropped, and the error is raised when
  // ARaiseIfGone. Any other failure is raised; a result that is no failure does nothing.
  void DropIfGone(std::int32_t AResult, std::initializer_list<std::int32_t> AGoneCodes, bool ARaiseIfGone);
  // Forgets the I/O handler the connection made and destroys it.
  void ReleaseOwnedIOHandler();
  // Sends every byte, in as many send calls as it takes, with write progress for each.
  void SendAll(const char* ABytes, std::int32_t ACount);

  bool peerClosed_ = false;
  bool lineWasSplit_ = false;
  bool lineEndedEarly_ = false;
  // The block every receive lands in. It circulates: the input queue borrows it when it holds no
  // bytes and gives it back once emptied, so an idle connection holds this one block and the queue
  // none. Declared first: the queue refers to it until the queue goes.
  TIdSimpleBuffer receiveScratch_;
  TIdManagedBuffer inputQueue_;
  std::unique_ptr<TIdSimpleBuffer> sendBatch_;  // open from BeginSendBatch to EndSendBatch
  std::int32_t sendBatchThreshold_ = 0;
  std::unique_ptr<TIdIOHandler> ownedIOHandler_;  // set only when the connection made it
  TIdIOHandler* ioHandler_ = nullptr;             // the owned one or someone else's
  TIdIOHandlerSocket* socketHandler_ = nullptr;
  TIdConnectionIntercept* intercept_ = nullptr;
};
