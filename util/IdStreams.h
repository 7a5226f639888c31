// Byte streams: the abstract stream, a growable memory stream, a read-only view over the caller's
// memory, a stream that drops what it is given, and a text stream. Sizes and positions are 64-bit;
// the network code passes 32-bit counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads at most ACount bytes at the position; returns the number read and moves past them.
  virtual std::int64_t Read(void* ABuffer, std::int64_t ACount) = 0;
  // Writes ACount bytes at the position, growing the stream as needed; returns the number written.
  virtual std::int64_t Write(const void* ABuffer, std::int64_t ACount) = 0;
  // Moves the position; returns the new position.
  virtual std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) = 0;
  virtual std::int64_t Size() const = 0;
  // Sets the size; the position stays unless it lies beyond the new end, then it moves to the end.
  virtual void SetSize(std::int64_t ANewSize) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t APosition) { Seek(APosition, soBeginning); }
  // Reads exactly ACount bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* ABuffer, std::int64_t ACount);
  void WriteBuffer(const void* ABuffer, std::int64_t ACount) { Write(ABuffer, ACount); }
  void WriteText(std::string_view AText) { Write(AText.data(), static_cast<std::int64_t>(AText.size())); }
};

// A growable block of bytes held in memory. Reading, writing, seeking and sizing work on the whole
// stored block, whatever a derived class reports as its Size, so that a derived stream can present
// a part of the block by overriding Seek and Size.
//
// The stream's bytes are the front of the block. A shrink keeps the bytes beyond the new end as
// spare bytes of the block, which belong to no stream content: growing over them again (SetSize, a
// write past the end) writes zeros there as into new memory, while SetSizeForOverwrite takes them
// back as they are, without the fill a fresh block would need.
class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() const override { return StoredSize(); }
  void SetSize(std::int64_t ANewSize) override;
  // SetSize for a caller that overwrites every added byte before anything reads it: within
  // BlockSize the added bytes are whatever the block held there; beyond it they are zeros.
  void SetSizeForOverwrite(std::int64_t ANewSize);

  // Bytes the block can hold before it grows again.
  std::int64_t Capacity() const { return static_cast<std::int64_t>(data_.capacity()); }
  // The stored bytes and the spare ones beyond them: the size SetSizeForOverwrite reaches without
  // writing a byte.
  std::int64_t BlockSize() const { return static_cast<std::int64_t>(data_.size()); }
  // Makes room for ACapacity bytes without changing the size; the room is not touched, so it costs
  // address space until bytes are written there.
  void Reserve(std::int64_t ACapacity);
  // Size and position 0, memory released.
  virtual void Clear();
  char* Memory() { return data_.data(); }
  const char* Memory() const { return data_.data(); }
  std::string_view Bytes() const { return {data_.data(), static_cast<std::size_t>(size_)}; }
  // Hands the stored bytes over without copying them; the stream is left empty.
  std::string TakeBytes();

 protected:
  std::int64_t StoredSize() const { return size_; }
  // The position in the whole stored block, whatever a derived class reports.
  std::int64_t StoredPosition() const { return position_; }
  // Exchanges the blocks of the two streams, stored and spare bytes and memory; each stream keeps
  // its position, which may then lie beyond its new end.
  void SwapBlocks(TMemoryStream& AOther) noexcept;

 private:
  // Grows the stored bytes to ANewSize (> StoredSize) with zeros.
  void ZeroFillTo(std::int64_t ANewSize);

  std::string data_;       // the block: the stored bytes, then the spare ones
  std::int64_t size_ = 0;  // the stored bytes; never more than data_.size()
  std::int64_t position_ = 0;
};

// Reads memory that belongs to the caller and never frees it; writes store nothing.
class TIdReadMemoryStream : public TStream {
 public:
  void AttachMemory(const void* AMemory, std::int64_t ASize);
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t ANewSize) override;

 private:
  const char* memory_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

// Takes every write and keeps none of its bytes, only their count as its size: for a body that is
// read only to be dropped, whatever its length.
class TDiscardStream : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t ANewSize) override;

 private:
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

// A memory stream read and written as one 8-bit text.
class TStringStream : public TMemoryStream {
 public:
  std::string DataString() const { return std::string(Bytes()); }
};
