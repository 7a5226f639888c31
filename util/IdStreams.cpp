#include "util/IdStreams.h"

#include <algorithm>
#include <cstring>

#include "util/IdMemoryAdvice.h"
#include "util/IdSysUtils.h"

namespace {

std::int64_t SeekWithin(std::int64_t APosition, std::int64_t ASize, std::int64_t AOffset, TSeekOrigin AOrigin) {
  std::int64_t target = AOffset;
  if (AOrigin == soCurrent) target = APosition + AOffset;
  if (AOrigin == soEnd) target = ASize + AOffset;
  return std::max<std::int64_t>(target, 0);
}

}  // namespace

void TStream::ReadBuffer(void* ABuffer, std::int64_t ACount) {
  if (ACount > 0 && Read(ABuffer, ACount) != ACount) throw EReadError("Stream read error");
}

std::int64_t TMemoryStream::Read(void* ABuffer, std::int64_t ACount) {
  const std::int64_t available = StoredSize() - position_;
  const std::int64_t n = std::clamp<std::int64_t>(ACount, 0, std::max<std::int64_t>(available, 0));
  if (n > 0) std::memcpy(ABuffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  const std::int64_t end = position_ + ACount;
  if (end > size_) {
    // Grow geometrically so that many small writes stay linear in the total.
    if (static_cast<std::size_t>(end) > data_.capacity()) {
      data_.reserve(std::max<std::size_t>(static_cast<std::size_t>(end), data_.capacity() * 2));
    }
    if (position_ > size_) ZeroFillTo(position_);  // a position beyond the end leaves zeros up to it
  }
  // The bytes that land in the block overwrite what is there; those beyond it are appended rather
  // than zeroed first and copied over.
  const auto* bytes = static_cast<const char*>(ABuffer);
  const std::int64_t inBlock = std::min(end, BlockSize()) - position_;
  if (inBlock > 0) std::memcpy(data_.data() + position_, bytes, static_cast<std::size_t>(inBlock));
  if (inBlock < ACount) data_.append(bytes + inBlock, static_cast<std::size_t>(ACount - inBlock));
  size_ = std::max(size_, end);
  position_ = end;
  return ACount;
}

std::int64_t TMemoryStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  position_ = SeekWithin(position_, StoredSize(), AOffset, AOrigin);
  return position_;
}

void TMemoryStream::SetSize(std::int64_t ANewSize) {
  ANewSize = std::max<std::int64_t>(ANewSize, 0);
  if (ANewSize > size_) {
    ZeroFillTo(ANewSize);
  } else {
    size_ = ANewSize;  // the block keeps the bytes beyond, as spare ones
  }
  position_ = std::min(position_, size_);
}

void TMemoryStream::SetSizeForOverwrite(std::int64_t ANewSize) {
  ANewSize = std::max<std::int64_t>(ANewSize, 0);
  if (ANewSize > BlockSize()) data_.resize(static_cast<std::size_t>(ANewSize));
  size_ = ANewSize;
  position_ = std::min(position_, size_);
}

void TMemoryStream::ZeroFillTo(std::int64_t ANewSize) {
  const std::int64_t spareEnd = std::min(ANewSize, BlockSize());
  if (spareEnd > size_) std::memset(data_.data() + size_, 0, static_cast<std::size_t>(spareEnd - size_));
  if (ANewSize > BlockSize()) data_.resize(static_cast<std::size_t>(ANewSize));
  size_ = ANewSize;
}

void TMemoryStream::Reserve(std::int64_t ACapacity) {
  if (ACapacity <= Capacity()) return;
  data_.reserve(static_cast<std::size_t>(ACapacity));
  // A block this large is a fresh mapping whose pages nobody has touched yet: hinting now lets the
  // bytes that fill it arrive in huge pages, at a fraction of the page faults.
  constexpr std::int64_t largeBlock = std::int64_t{32} << 20;
  if (ACapacity >= largeBlock) AdviseLargeBuffer(data_.data(), data_.capacity());
}

void TMemoryStream::Clear() {
  std::string().swap(data_);
  size_ = 0;
  position_ = 0;
}

std::string TMemoryStream::TakeBytes() {
  data_.resize(static_cast<std::size_t>(size_));  // a shrink: the spare bytes go, nothing is filled
  std::string bytes = std::move(data_);
  Clear();
  return bytes;
}

void TMemoryStream::SwapBlocks(TMemoryStream& AOther) noexcept {
  data_.swap(AOther.data_);
  std::swap(size_, AOther.size_);
}

void TIdReadMemoryStream::AttachMemory(const void* AMemory, std::int64_t ASize) {
  memory_ = static_cast<const char*>(AMemory);
  size_ = std::max<std::int64_t>(ASize, 0);
  position_ = 0;
}

std::int64_t TIdReadMemoryStream::Read(void* ABuffer, std::int64_t ACount) {
  const std::int64_t n = std::clamp<std::int64_t>(ACount, 0, std::max<std::int64_t>(size_ - position_, 0));
  if (n > 0) std::memcpy(ABuffer, memory_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TIdReadMemoryStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  position_ = SeekWithin(position_, size_, AOffset, AOrigin);
  return position_;
}

void TIdReadMemoryStream::SetSize(std::int64_t ANewSize) {
  size_ = std::clamp<std::int64_t>(ANewSize, 0, size_);  // a view cannot grow past its memory
  position_ = std::min(position_, size_);
}

std::int64_t TDiscardStream::Write(const void*, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  position_ += ACount;
  size_ = std::max(size_, position_);
  return ACount;
}

std::int64_t TDiscardStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  position_ = SeekWithin(position_, size_, AOffset, AOrigin);
  return position_;
}

void TDiscardStream::SetSize(std::int64_t ANewSize) {
  size_ = std::max<std::int64_t>(ANewSize, 0);
  position_ = std::min(position_, size_);
}
