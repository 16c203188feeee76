/*
 * Loads, checks and saves the two white list settings, and tries out the chosen folder on the
 * disk. Saving and the folder test both go through ValidateWhiteListSettings, which judges only
 * the text of the path; TestWhiteListDirectory then creates the folder and writes a probe file
 * there. Loading applies no check beyond trimming, so a stored value comes back even if it would
 * not pass today. Every path is trimmed before it is checked, stored or used.
 */
#include "uWhiteListSettings.h"

#include "uAppText.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

const QString ParDirectory = QStringLiteral("biala_lista_katalog");
const QString ParAutoDownload = QStringLiteral("biala_lista_pobieranie_automatyczne");

// Refuses control characters (codes below 32) and six punctuation marks. The colon and both
// slashes pass, since "D:\VYX" and network paths need them.
bool HasInvalidPathChars(const QString& APath) {
  for (const QChar c : APath)
    if (c.unicode() < 32 || c == u'"' || c == u'<' || c == u'>' || c == u'|' || c == u'*' || c == u'?')
      return true;
  return false;
}

bool IsRooted(const QString& APath) {
  if (APath.startsWith(u'/') || APath.startsWith(u'\\'))
    return true;
  return APath.size() >= 2 && APath[1] == u':' &&
         ((APath[0] >= u'A' && APath[0] <= u'Z') || (APath[0] >= u'a' && APath[0] <= u'z'));
}

QString Unreachable(const QString& ADirectory, const QString& AReason) {
  return QStringLiteral("Katalog danych białej listy %1 jest niedostępny z tego komputera: %2")
      .arg(ADirectory, AReason);
}

// Writes the probe and removes it again; false with the reason otherwise.
bool WriteProbe(const QString& AFile, QString& AReason) {
  QFile probe(AFile);
  // NewOnly makes the open fail when the name exists, so a file that was already there is neither
  // overwritten nor removed below. Unbuffered hands the bytes to the system at once, so a failing
  // write shows in the result of write().
  if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
    AReason = probe.errorString();
    return false;
  }
  const QByteArray text = QByteArrayLiteral("VYX");
  const bool written = probe.write(text) == text.size() && probe.flush();
  // The error text is taken before close(), which may reset it.
  if (!written)
    AReason = probe.errorString();
  probe.close();
  // Whatever happened, the probe goes.
  if (!probe.remove()) {
    // After a failed write the first reason is kept; the removal error is reported only when the
    // write had succeeded.
    if (written)
      AReason = probe.errorString();
    return false;
  }
  return written;
}

} // namespace

void DefaultWhiteListSettings(TWhiteListSettings& ASettings) { ASettings = TWhiteListSettings(); }

bool ValidateWhiteListSettings(const TWhiteListSettings& ASettings, QString& AMessage) {
  AMessage.clear();
  // The first failing check gives the message. Length counts after trimming: 240 characters pass,
  // 241 do not. An empty folder passes all three checks.
  const QString folder = TrimText(ASettings.DataDirectory);
  if (folder.size() > WhiteListMaxDirectoryLength)
    AMessage = QStringLiteral("Katalog danych białej listy może mieć najwyżej %1 znaków.")
                   .arg(WhiteListMaxDirectoryLength);
  else if (!folder.isEmpty() && HasInvalidPathChars(folder))
    AMessage = QStringLiteral("Katalog danych białej listy zawiera niedozwolone znaki.");
  else if (!folder.isEmpty() && !IsRooted(folder))
    AMessage = QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy (np. "
                              "\\\\SERWER\\VYX\\BialaLista lub D:\\VYX\\BialaLista).");
  return AMessage.isEmpty();
}

TWhiteListSettings LoadWhiteListSettings(TProgramParameters* AParameters) {
  TWhiteListSettings settings;
  if (!AParameters)
    return settings;
  settings.DataDirectory = TrimText(AParameters->GetString(ParDirectory));
  // The default handed over is the structure's own initial value, true.
  settings.AutoDownload = AParameters->GetBoolean(ParAutoDownload, settings.AutoDownload);
  return settings;
}

void SaveWhiteListSettings(TProgramParameters* AParameters, const TWhiteListSettings& ASettings) {
  if (!AParameters)
    throw EProgramParameterError(QStringLiteral("Ustawienia białej listy: brak parametrów programu."));
  QString message;
  if (!ValidateWhiteListSettings(ASettings, message))
    throw EProgramParameterError(message);
  AParameters->SetString(ParDirectory, TrimText(ASettings.DataDirectory));
  AParameters->SetBoolean(ParAutoDownload, ASettings.AutoDownload);
}

bool TestWhiteListDirectory(const QString& ADirectory, QString& AMessage) {
  AMessage.clear();
  const QString folder = TrimText(ADirectory);
  if (folder.isEmpty())
    return true;
  TWhiteListSettings settings;
  settings.DataDirectory = folder;
  if (!ValidateWhiteListSettings(settings, AMessage))
    return false;
  // A drive or network path of Windows would be a relative name here.
  if (!folder.startsWith(u'/')) {
    // "D:\VYX" passes the validation above yet is refused here.
    AMessage = Unreachable(folder, QStringLiteral("to nie jest ścieżka katalogu tego systemu."));
    return false;
  }
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    AMessage = Unreachable(folder, QStringLiteral("nie można utworzyć katalogu."));
    return false;
  }
  // A random name keeps two computers testing one shared folder from meeting on the same file,
  // which NewOnly would report as a failure.
  const QString probe = QDir(folder).filePath(QStringLiteral(".vyx-test-") +
                                              QUuid::createUuid().toString(QUuid::WithoutBraces));
  QString reason;
  if (!WriteProbe(probe, reason)) {
    AMessage = Unreachable(folder, reason);
    return false;
  }
  return true;
}
