/*
 * Removes bytes from the front of a memory stream in two ways: the simple buffer shifts the
 * remainder at once, while the managed one advances an offset and shifts later. Both check the
 * count before changing anything and notify last, so a callback sees the buffer already shortened.
 * Borrowed blocks move by swapping, and emptying the buffer settles whether one returns to its
 * lender.
 */
#include "connection/IdBuffer.h"

#include <algorithm>
#include <cstring>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

std::string TIdSimpleBuffer::TakeText(std::int32_t ACount) {
  CheckRemovable(ACount, Size());
  // Copied before DropBytes, which may overwrite or release these bytes.
  std::string text(FirstUnread(), static_cast<std::size_t>(ACount));
  DropBytes(ACount);
  return text;
}

void TIdSimpleBuffer::DropBytes(std::int32_t ACount) {
  CheckRemovable(ACount, Size());
  const std::int64_t remaining = Size() - ACount;
  if (remaining == 0) {
    Clear();
  } else {
    std::memmove(Memory(), Memory() + ACount, static_cast<std::size_t>(remaining));
    SetSize(remaining);
  }
  NotifyRemoval(ACount);
}

void TIdSimpleBuffer::CheckRemovable(std::int32_t ACount, std::int64_t ASize) {
  // A negative count is a caller's miscount; removing "back" would hand out taken bytes again.
  if (ACount < 0 || ACount > ASize)
    throw EIdNotEnoughDataInBuffer(std::string(IdResourceStrings::RSNotEnoughDataInBuffer));
}

void TIdSimpleBuffer::NotifyRemoval(std::int32_t ACount) {
  if (RemovalNotify) RemovalNotify(*this, ACount);
}

std::int64_t TIdManagedBuffer::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  // With readOffset_ 100, seeking to 5 from the beginning lands on block position 105 and returns
  // 5.
  if (AOrigin == soBeginning) AOffset += readOffset_;
  const std::int64_t blockPosition = TMemoryStream::Seek(AOffset, AOrigin);
  PlaceOnUnread(blockPosition);
  return BlockPosition() - readOffset_;
}

void TIdManagedBuffer::SetSize(std::int64_t ANewSize) {
  if (ANewSize <= 0) {
    ClearBuffer();
    return;
  }
  TMemoryStream::SetSize(readOffset_ + ANewSize);
}

void TIdManagedBuffer::Clear() {
  if (LenderTakesBlockBack()) {
    SwapBlocks(*lender_);
    // The swap carried the old bytes along, so the lender's size is reset.
    lender_->SetSize(0);
  }
  lender_ = nullptr;
  TIdSimpleBuffer::Clear();  // releases whatever block is left: the buffer keeps none
  readOffset_ = 0;
}

bool TIdManagedBuffer::BorrowBlock(TMemoryStream& ALender, std::int64_t ARoom) {
  if (StoredSize() != 0) return false;
  SwapBlocks(ALender);
  lender_ = &ALender;
  lenderRoom_ = ARoom;
  readOffset_ = 0;
  TMemoryStream::Seek(0, soEnd);
  return true;
}

void TIdManagedBuffer::ReturnBorrowedBlock(std::int64_t AMore) {
  if (lender_ == nullptr) return;
  if (LenderTakesBlockBack()) {
    TMemoryStream own;  // the copy first: a failure to allocate changes nothing
    own.Reserve(StoredSize() + AMore);
    own.Write(Memory(), StoredSize());
    SwapBlocks(*lender_);  // the lender holds its block again
    SwapBlocks(own);       // and the buffer the copy, the same bytes at the same offsets
    lender_->SetSize(0);
  }
  lender_ = nullptr;
}

bool TIdManagedBuffer::LenderTakesBlockBack() const {
  // For a room of 32768, a block grown to a capacity of 65536 stays here.
  return lender_ != nullptr && lender_->BlockSize() < lenderRoom_ && BlockSize() >= lenderRoom_ &&
         Capacity() < 2 * lenderRoom_;
}

void TIdManagedBuffer::DropBytes(std::int32_t ACount) {
  const std::int64_t unread = Size();
  CheckRemovable(ACount, unread);
  if (ACount == unread) {
    ClearBuffer();
  } else {
    // With 100000 bytes stored and the default threshold, two drops of 20000 bring the offset to
    // 40000, and Compact then moves the remaining 60000.
    readOffset_ += ACount;
    if (StoredPosition() < readOffset_) PlaceOnUnread(readOffset_);
    if (readOffset_ >= CompactThreshold) Compact();
  }
  NotifyRemoval(ACount);
}

void TIdManagedBuffer::Compact() {
  if (readOffset_ <= 0) return;
  const std::int64_t unread = Size();
  const std::int64_t position = BlockPosition() - readOffset_;
  std::memmove(Memory(), UnreadData(), static_cast<std::size_t>(unread));
  // Reset only now, because the size, position and source address above all depend on the old
  // offset.
  readOffset_ = 0;
  TMemoryStream::SetSize(unread);
  TMemoryStream::Seek(position, soBeginning);
}

void TIdManagedBuffer::PlaceOnUnread(std::int64_t ABlockPosition) {
  TMemoryStream::Seek(std::max<std::int64_t>(ABlockPosition, readOffset_), soBeginning);
}
