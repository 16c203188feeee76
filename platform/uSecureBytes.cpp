/*
 * Wipes secret bytes with OPENSSL_cleanse, which the compiler does not optimise away as it may a
 * plain memset. Clear() does the wiping, and the destructor and both assignments go through it.
 */
#include "uSecureBytes.h"

#include <openssl/crypto.h>

TSecureBytes::TSecureBytes(std::size_t size) : FBytes(size, 0) {}

TSecureBytes::TSecureBytes(const void* data, std::size_t size)
    : FBytes(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size) {}

TSecureBytes::TSecureBytes(const TSecureBytes& other) : FBytes(other.FBytes) {}

TSecureBytes::TSecureBytes(TSecureBytes&& other) noexcept : FBytes(std::move(other.FBytes)) {
  other.FBytes.clear();
}

TSecureBytes& TSecureBytes::operator=(const TSecureBytes& other) {
  if (this != &other) {
    // The old bytes are wiped first, since the vector's own assignment may free or shorten its
    // storage without clearing it.
    Clear();
    FBytes = other.FBytes;
  }
  return *this;
}

TSecureBytes& TSecureBytes::operator=(TSecureBytes&& other) noexcept {
  if (this != &other) {
    Clear();
    FBytes = std::move(other.FBytes);
    other.FBytes.clear();
  }
  return *this;
}

TSecureBytes::~TSecureBytes() { Clear(); }

void TSecureBytes::Clear() noexcept {
  if (!FBytes.empty())
    OPENSSL_cleanse(FBytes.data(), FBytes.size());
  FBytes.clear();
}

// The copy is outside this class's wiping; its holder can pass it to ZeroByteArray.
QByteArray TSecureBytes::ToByteArray() const {
  return QByteArray(reinterpret_cast<const char*>(FBytes.data()), static_cast<qsizetype>(FBytes.size()));
}

void ZeroByteArray(QByteArray& bytes) noexcept {
  if (bytes.isEmpty())
    return;
  char* p = bytes.data(); // detaches, so only our own copy is touched
  OPENSSL_cleanse(p, static_cast<std::size_t>(bytes.size()));
}
