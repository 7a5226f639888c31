// The byte buffers of a connection: a memory stream from which bytes are taken at the front, and
// the input queue, which takes them by advancing a read offset so that many short reads out of one
// large receive do not copy the rest of the data each time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/IdStreams.h"

class TIdSimpleBuffer;

// Run after every removal with the number of bytes removed; the connection counts read progress.
using TIdBufferRemovalNotify = std::function<void(TIdSimpleBuffer& ASender, std::int32_t ACount)>;

// A growable block; every removal moves the remaining bytes to the front. Meant for buffers whose
// removals are rare (a partial flush of the send batch).
class TIdSimpleBuffer : public TMemoryStream {
 public:
  explicit TIdSimpleBuffer(TIdBufferRemovalNotify ARemovalNotify = {}) : RemovalNotify(std::move(ARemovalNotify)) {}

  // Fixed when the buffer is made; may be empty.
  const TIdBufferRemovalNotify RemovalNotify;

  // The first ACount bytes, which are then removed through DropBytes.
  virtual std::string TakeText(std::int32_t ACount);
  // Removes the first ACount bytes, then runs RemovalNotify (also for 0). A count below 0 or above
  // Size raises EIdNotEnoughDataInBuffer, changes nothing and notifies nobody. An exception from
  // RemovalNotify reaches the caller after the bytes are gone.
  virtual void DropBytes(std::int32_t ACount);

 protected:
  // Where TakeText copies from: the first byte that has not been taken.
  virtual const char* FirstUnread() const { return Memory(); }
  // Raises EIdNotEnoughDataInBuffer unless 0 <= ACount <= ASize (the buffer's Size()).
  static void CheckRemovable(std::int32_t ACount, std::int64_t ASize);
  void NotifyRemoval(std::int32_t ACount);
};

// The input queue. Taken bytes stay in the block in front of ReadOffset until CompactThreshold of
// them have gathered; only then are the unread bytes moved, at most once per CompactThreshold bytes
// taken. Emptying the buffer releases its memory.
//
// An empty buffer can borrow another stream's block, the connection's receive block, as its content
// instead of copying the bytes out of it (BorrowBlock). Emptying the buffer gives that block back
// instead of freeing it, so the receive block circulates; either way an emptied buffer holds no
// block of its own, and the buffer and the lender together hold no more blocks while the buffer is
// empty than the lender alone would.
//
// As a stream it shows only the unread part: Size is the unread count, position 0 is the first
// unread byte, and SetSize sets the unread count. Memory(), Bytes() and TakeBytes() still see the
// whole block, taken bytes included; use UnreadData with Size instead.
class TIdManagedBuffer final : public TIdSimpleBuffer {
 public:
  using TIdSimpleBuffer::TIdSimpleBuffer;

  // Bytes at the front of the block already taken; below CompactThreshold after every removal.
  std::int32_t ReadOffset() const { return static_cast<std::int32_t>(readOffset_); }
  // ReadOffset at which the taken bytes are reclaimed.
  std::int32_t CompactThreshold = 32768;

  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() const override { return StoredSize() - readOffset_; }
  // A size of 0 or less empties the buffer as ClearBuffer does.
  void SetSize(std::int64_t ANewSize) override;
  void Clear() override;
  void DropBytes(std::int32_t ACount) override;

  char* UnreadData() { return Memory() + readOffset_; }
  const char* UnreadData() const { return Memory() + readOffset_; }
  // Empties the block, releasing its memory (a borrowed block may go back to its lender instead),
  // and sets ReadOffset to 0.
  void ClearBuffer() { Clear(); }
  // Moves the unread bytes to the front of the block and sets ReadOffset to 0. The position stays
  // on the byte it was on.
  void Compact();

  // When the buffer holds no bytes: ALender's block becomes the buffer's content, ALender's Size
  // bytes of it, positioned at their end as after appending them; ALender is left with the buffer's
  // empty block. True then; false, with nothing changed, when bytes are stored. ARoom is the block
  // size ALender needs: the block goes back to ALender only while ALender has no block of that size
  // and the block still has that size without having grown (Capacity below twice ARoom). ALender
  // must live as long as the buffer holds its block.
  bool BorrowBlock(TMemoryStream& ALender, std::int64_t ARoom);
  // Before the buffer is emptied, the lender needs its block again: the stored bytes are copied
  // into a block of the buffer's own, with room for AMore bytes behind them, and the borrowed block
  // goes back (Size 0). ReadOffset, Size and the position stay. Nothing happens when the buffer
  // holds no borrowed block or when it cannot go back; then the buffer keeps it as its own.
  void ReturnBorrowedBlock(std::int64_t AMore);

 protected:
  const char* FirstUnread() const override { return UnreadData(); }

 private:
  // Moves the position of the whole block to ABlockPosition, or to the first unread byte if that
  // lies before it.
  void PlaceOnUnread(std::int64_t ABlockPosition);
  // The position counted from the block's first byte.
  std::int64_t BlockPosition() const { return StoredPosition(); }
  // The borrowed block can go back to its lender, see BorrowBlock.
  bool LenderTakesBlockBack() const;

  // 64 bits because a removal may carry it past the 32-bit range just before Compact resets it.
  std::int64_t readOffset_ = 0;
  TMemoryStream* lender_ = nullptr;  // whose block the buffer holds; none: the block is the buffer's own
  std::int64_t lenderRoom_ = 0;      // the block size the lender needs
};
