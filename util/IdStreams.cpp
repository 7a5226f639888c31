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
  const auto* bytes = static_cast<const char*>(ABuffer);
  std::int64_t inside = ACount;  // the bytes that overwrite stored ones
  if (end > StoredSize()) {
    // Grow geometrically so that many small writes stay linear in the total.
    if (static_cast<std::size_t>(end) > data_.capacity()) {
      data_.reserve(std::max<std::size_t>(static_cast<std::size_t>(end), data_.capacity() * 2));
    }
    // A position beyond the end leaves zeros up to it; the bytes beyond the stored ones are
    // appended rather than zeroed first and copied over.
    if (position_ > StoredSize()) data_.resize(static_cast<std::size_t>(position_));
    inside = StoredSize() - position_;
    data_.append(bytes + inside, static_cast<std::size_t>(ACount - inside));
  }
  if (inside > 0) std::memcpy(data_.data() + position_, bytes, static_cast<std::size_t>(inside));
  position_ = end;
  return ACount;
}

std::int64_t TMemoryStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  position_ = SeekWithin(position_, StoredSize(), AOffset, AOrigin);
  return position_;
}

void TMemoryStream::SetSize(std::int64_t ANewSize) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(ANewSize, 0)));
  position_ = std::min(position_, StoredSize());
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
  position_ = 0;
}

std::string TMemoryStream::TakeBytes() {
  std::string bytes = std::move(data_);
  Clear();
  return bytes;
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
