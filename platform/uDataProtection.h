#pragma once
// Protection of small secrets for the current user account, in place of the
// Windows data protection: AES-256-GCM under a per-user key of 32 random bytes
// kept in "<user config folder>/Vid Arividur/OchronaDanych.key" (folder 0700,
// file 0600). The key is created on the first protection and never replaced;
// a key file that cannot be read or has the wrong size is reported, so that
// what it protects is not silently given up.
//
// Blob: "VYXP", version 1, nonce (12), tag (16), ciphertext. The magic and the
// version, the description and the entropy are authenticated with it: a blob
// opens only with the same description and entropy.

#include "uAppError.h"

#include <QByteArray>
#include <QString>

WASTRIX_DECLARE_ERROR(EDataProtection, EAppError);

namespace DataProtection {

inline constexpr int KeySize = 32;
inline constexpr int Version = 1;
inline constexpr int NonceSize = 12;
inline constexpr int TagSize = 16;
inline constexpr int HeaderSize = 5; // magic and version
inline constexpr int MinBlobSize = HeaderSize + NonceSize + TagSize;

QString KeyFileName();

// Seals `plain`; creates the key when there is none. Raises EDataProtection
// when the key cannot be created or read, or the cipher fails.
QByteArray Protect(const QByteArray& plain, const QString& description, const QByteArray& entropy);

// Opens a blob of Protect. False, with `plain` empty, when the blob is not
// ours, was altered, was sealed with another description or entropy or under
// another key, or when there is no usable key; never creates a key and never
// raises.
bool Unprotect(const QByteArray& blob, const QString& description, const QByteArray& entropy,
               QByteArray& plain);

} // namespace DataProtection
