/*
 * Turns the token into text that a program parameter can hold and back: UTF-8 bytes, encrypted,
 * then Base64, with the same steps reversed for reading. A decoding step that fails raises
 * EProgramParameterError with one common advice to enter the token again. Loading turns that error
 * into a reason text, while saving lets its errors reach the caller.
 */
#include "uCeidgSettings.h"

#include "uAppText.h"
#include "uFileEncryption.h"

#include <QStringDecoder>

namespace {

const QString ParToken = QStringLiteral("ceidg_token");

QString Unreadable(const QString& AReason) {
  return QStringLiteral("Nie można odczytać zapisanego tokenu CEIDG (dane uszkodzone lub zapisane "
                        "innym programem) - wpisz token ponownie w „Parametrach programu”. ") +
         AReason;
}

} // namespace

QString EncodeCeidgToken(const QString& AToken) {
  if (AToken.isEmpty())
    return QString();
  return QString::fromLatin1(TFileEncryption::Encrypt(AToken.toUtf8()).toBase64());
}

QString DecodeCeidgToken(const QString& AStored) {
  const QString stored = TrimText(AStored);
  if (stored.isEmpty())
    return QString();
  // Without the abort flag Qt skips invalid characters, and damaged text would reach the
  // decryption as different bytes.
  const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
      stored.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  // Characters outside Latin-1 become "?", which Base64 refuses as well.
  if (!decoded)
    throw EProgramParameterError(Unreadable(QStringLiteral("Niepoprawny zapis Base64.")));
  QByteArray plain;
  try {
    plain = TFileEncryption::Decrypt(*decoded);
  } catch (const EAppError& error) {
    throw EProgramParameterError(Unreadable(error.Message()));
  }
  // Stateless makes a sequence cut off at the end of the data an error instead of a state kept for
  // a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString token = utf8(plain);
  if (utf8.hasError())
    throw EProgramParameterError(Unreadable(QStringLiteral("Token nie jest tekstem UTF-8.")));
  return token;
}

QString LoadCeidgToken(TProgramParameters* AParameters, QString& AError) {
  AError.clear();
  if (!AParameters)
    return QString();
  // Read outside the try block, so that only a decoding failure becomes AError.
  const QString stored = AParameters->GetString(ParToken);
  try {
    return DecodeCeidgToken(stored);
  } catch (const EProgramParameterError& error) {
    AError = error.Message();
    return QString();
  }
}

void SaveCeidgToken(TProgramParameters* AParameters, const QString& AToken) {
  if (!AParameters)
    throw EProgramParameterError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
  // Trimmed before the check: 2000 characters with a space on either side still pass, 2001 do not.
  const QString token = TrimText(AToken);
  if (token.size() > CeidgTokenMaxLength)
    throw EProgramParameterError(
        QStringLiteral("Token CEIDG może mieć najwyżej %1 znaków.").arg(CeidgTokenMaxLength));
  if (token.isEmpty()) {
    if (AParameters->Exists(ParToken))
      AParameters->Delete(ParToken);
    return;
  }
  AParameters->SetString(ParToken, EncodeCeidgToken(token));
}
