#pragma once
// A byte buffer for secrets and keys: its memory is overwritten with zeros when
// it is released or resized, so no copy of a key outlives its use.

#include <QByteArray>
#include <cstddef>
#include <vector>

class TSecureBytes {
public:
  TSecureBytes() = default;
  explicit TSecureBytes(std::size_t size);
  TSecureBytes(const void* data, std::size_t size);
  static TSecureBytes FromByteArray(const QByteArray& bytes) {
    return TSecureBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  TSecureBytes(const TSecureBytes& other);
  TSecureBytes(TSecureBytes&& other) noexcept;
  TSecureBytes& operator=(const TSecureBytes& other);
  TSecureBytes& operator=(TSecureBytes&& other) noexcept;
  ~TSecureBytes();

  unsigned char* data() noexcept { return FBytes.data(); }
  const unsigned char* data() const noexcept { return FBytes.data(); }
  std::size_t size() const noexcept { return FBytes.size(); }
  bool empty() const noexcept { return FBytes.empty(); }
  void Clear() noexcept;
  // A plain copy, for callers that hand the bytes on (tests, results).
  QByteArray ToByteArray() const;

private:
  std::vector<unsigned char> FBytes;
};

// Overwrites the bytes of a QByteArray in place (after detaching it).
void ZeroByteArray(QByteArray& bytes) noexcept;
