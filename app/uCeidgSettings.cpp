#include "uCeidgSettings.h"

#include "uAppText.h"
#include "uFileEncryption.h"

#include <exception>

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
  const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
      stored.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  // Base64 holds only ASCII; anything else would not survive toLatin1.
  bool ascii = true;
  for (const QChar c : stored)
    ascii = ascii && c.unicode() < 128;
  if (!decoded || !ascii)
    throw EProgramParameterError(Unreadable(QStringLiteral("Niepoprawny zapis Base64.")));
  try {
    return QString::fromUtf8(TFileEncryption::Decrypt(*decoded));
  } catch (const EAppError& error) {
    throw EProgramParameterError(Unreadable(error.Message()));
  }
}

QString LoadCeidgToken(TProgramParameters* AParameters, QString& AError) {
  AError.clear();
  if (!AParameters)
    return QString();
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
    throw EProgramParameterError(
        QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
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
