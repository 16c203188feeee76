/*
 * Keeps a list of named connections in memory and carries it to and from an encrypted file of INI
 * text. Loading turns bytes into plain text, the text into sections and the sections into
 * connections; saving goes the same way back and replaces the file at the end. Edits change memory
 * alone, and reach the disk when SaveToFile runs. A successful load or save also remembers the
 * file's path and hash, which lets the next save tell a file it knows from one whose content it
 * must check, and perhaps keep aside, before replacing it.
 */
#include "uDbConnectionConfig.h"

#include "uAppFormat.h"
#include "uAppPaths.h"
#include "uAppText.h"
#include "uAtomicFile.h"
#include "uCrypto.h"
#include "uFileEncryption.h"
#include "uIniText.h"
#include "uSecureBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// These section and key names are the file format: with one renamed, lists already saved no longer
// give that value back.
const QString SectionGeneral = QStringLiteral("General");
const QString KeyDefault = QStringLiteral("Default");
const QString ConnectionPrefix = QStringLiteral("Connection:");
const QString OptionPrefix = QStringLiteral("Option.");
const QString KeyProvider = QStringLiteral("Provider");
const QString KeyServer = QStringLiteral("Server");
const QString KeyPort = QStringLiteral("Port");
const QString KeyDatabase = QStringLiteral("Database");
const QString KeyUserName = QStringLiteral("UserName");
const QString KeyPassword = QStringLiteral("Password");
const QString KeyWindowsAuthentication = QStringLiteral("WindowsAuthentication");

QString ReadFailure(const QString& file, int err) {
  return QStringLiteral("Nie można odczytać pliku \"%1\": %2").arg(file, SystemErrorText(err));
}

QString ListFailure(const QString& file, const QString& reason) {
  return QStringLiteral("Nie można odczytać listy połączeń \"%1\": %2").arg(file, reason);
}

// The first of "<file>.bak", "<file>.1.bak", "<file>.2.bak", ... that does not
// exist: every copy kept aside stays.
QString FreeCopyName(const QString& file) {
  QString name = file + QStringLiteral(".bak");
  // exists() follows a symbolic link and is false for one that leads nowhere, so isSymLink counts
  // such a name as taken too. With ".bak" and ".1.bak" present the result is ".2.bak".
  for (int n = 1; QFileInfo(name).exists() || QFileInfo(name).isSymLink(); ++n)
    name = QStringLiteral("%1.%2.bak").arg(file).arg(n);
  return name;
}

// The whole file; false with the error number when it cannot be read.
bool ReadAll(const QString& file, QByteArray& bytes, int& err) {
  bytes.clear();
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the call before it read anything, so nothing is lost by asking again.
      if (errno == EINTR)
        continue;
      // Saved before close, which may set errno itself.
      err = errno;
      ::close(fd);
      // The part already read may be plain INI text with passwords, so it is overwritten before
      // being dropped.
      ZeroByteArray(bytes);
      bytes.clear();
      return false;
    }
    if (n == 0)
      break;
    bytes.append(buffer, n);
  }
  ::close(fd);
  return true;
}

// Gives -1 for a character that is no digit of the base: "a" is 10, which passes for base 16 and
// fails for base 10.
int DigitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  int d = -1;
  if (u >= u'0' && u <= u'9')
    d = u - u'0';
  else if (u >= u'a' && u <= u'f')
    d = u - u'a' + 10;
  else if (u >= u'A' && u <= u'F')
    d = u - u'A' + 10;
  return d < base ? d : -1;
}

// An integer of the file: an optional sign, then decimal digits or "0x" and
// hexadecimal digits; nothing when it is not a signed 32-bit number.
std::optional<int> IniInteger(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (text.mid(i, 2).compare(u"0x", Qt::CaseInsensitive) == 0) {
    base = 16;
    i += 2;
  }
  // Empty text, a lone sign and a bare "0x" end here, as no digit follows.
  if (i >= text.size())
    return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0)
      return std::nullopt;
    value = value * base + d;
    // Tested after each digit, so the next multiplication cannot overflow. 2147483648 still
    // passes, because with a minus sign it is the lowest 32-bit number; without one the test after
    // the loop refuses it.
    if (value > -static_cast<long long>(INT_MIN))
      return std::nullopt;
  }
  if (negative)
    value = -value;
  if (value > INT_MAX)
    return std::nullopt;
  return static_cast<int>(value);
}

// The lines of the provider options, split at CR LF, CR or LF.
QStringList OptionLines(const QString& options) {
  QString text = options;
  // The pair goes first; otherwise its CR and LF would count as two line ends with an empty line
  // between them.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // Text that ends with a line break leaves an empty last piece: "a=1", CR LF, "b=2", CR LF gives
  // two lines, and empty options give none.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Position of the first "=" of an option line that has a name before it, else -1.
qsizetype OptionSplit(const QString& line) {
  // Splitting at the first sign keeps later ones in the value: "a=b=c" is "a" and "b=c". A line
  // such as "=x" has no name and gives -1.
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  return eq > 0 ? eq : -1;
}

// A character below U+0020 would break the line it is written on and could
// inject keys or whole sections into the file.
void RefuseControlCharacters(const TDbConnectionParams& p) {
  // The name is tested first because the messages for the other fields quote it.
  if (HasControlCharacter(p.Name))
    throw EDbConnectionConfig(
        QStringLiteral("Nazwa połączenia zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."));
  const auto refuse = [&](const QString& field) {
    throw EDbConnectionConfig(
        QStringLiteral(
            "Pole \"%1\" połączenia \"%2\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32).")
            .arg(field, p.Name));
  };
  const struct {
    QString Label;
    const QString& Value;
  } fields[] = {{QStringLiteral("Dostawca"), p.Provider},
                {QStringLiteral("Serwer"), p.Server},
                {QStringLiteral("Baza danych"), p.Database},
                {QStringLiteral("Użytkownik"), p.UserName},
                {QStringLiteral("Hasło"), p.Password}};
  for (const auto& f : fields)
    if (HasControlCharacter(f.Value))
      refuse(f.Label);
  // Mirrors IniText: a line without a name is not written there, so it cannot harm the file and is
  // not refused here.
  for (const QString& line : OptionLines(p.SpecificOptions))
    if (OptionSplit(line) > 0 && HasControlCharacter(line))
      refuse(QStringLiteral("Opcje dostawcy"));
}

QString IniText(const QList<TDbConnectionParams>& items, const QString& defaultName) {
  TIniDocument doc;
  doc.Sections.append(TIniSection{SectionGeneral, {{KeyDefault, defaultName}}});
  for (const TDbConnectionParams& p : items) {
    TIniSection s{
        ConnectionPrefix + p.Name,
        {{KeyProvider, p.Provider},
         {KeyServer, p.Server},
         {KeyPort, MachineNumber(static_cast<long long>(p.Port))},
         {KeyDatabase, p.Database},
         {KeyUserName, p.UserName},
         {KeyPassword, p.Password},
         {KeyWindowsAuthentication, p.WindowsAuthentication ? QStringLiteral("1") : QStringLiteral("0")}}};
    // "SQLite.ForeignKeys=True" becomes the key "Option.SQLite.ForeignKeys" with the value "True".
    // The prefix keeps an option from clashing with the connection's own keys; lines without a
    // name are left out.
    for (const QString& line : OptionLines(p.SpecificOptions)) {
      const qsizetype eq = OptionSplit(line);
      if (eq > 0)
        s.Entries.append({OptionPrefix + line.left(eq), line.mid(eq + 1)});
    }
    doc.Sections.append(s);
  }
  return doc.ToText();
}

// Expects a section whose name starts with the connection prefix, since it cuts that many
// characters off without looking; LoadFromFile tests this beforehand.
TDbConnectionParams ConnectionOf(const TIniSection& s) {
  TDbConnectionParams p;
  p.Name = s.Name.mid(ConnectionPrefix.size());
  p.Provider = s.Value(KeyProvider);
  p.Server = s.Value(KeyServer);
  // A missing or malformed port becomes 0, the provider's default, rather than failing the whole
  // list.
  p.Port = IniInteger(s.Value(KeyPort)).value_or(0);
  p.Database = s.Value(KeyDatabase);
  p.UserName = s.Value(KeyUserName);
  p.Password = s.Value(KeyPassword);
  const std::optional<int> windows = IniInteger(s.Value(KeyWindowsAuthentication));
  // When the flag is missing or is no number, Windows login is assumed for "SQL Server" without a
  // user name, and for nothing else. A number other than 0 means yes.
  p.WindowsAuthentication =
      windows ? *windows != 0 : SameText(p.Provider, u"SQL Server") && p.UserName.isEmpty();
  for (const TIniEntry& e : s.Entries)
    if (e.Key.startsWith(OptionPrefix, Qt::CaseInsensitive))
      p.SpecificOptions +=
          e.Key.mid(OptionPrefix.size()) + QLatin1Char('=') + e.Value + QStringLiteral("\r\n");
  return p;
}

// Text decoded from a file without undecodable bytes: what a damaged or cut
// container read as plain text does not give.
bool CleanText(const QString& text) {
  return !text.contains(QChar::ReplacementCharacter) && !text.contains(QChar(0));
}

// Whether the bytes of a list file give a list back: a container that opens,
// or clean text.
bool ReadsBack(const QByteArray& bytes) {
  if (TFileEncryption::IsEncrypted(bytes)) {
    try {
      QByteArray plain = TFileEncryption::Decrypt(bytes);
      // The question is whether the container opens; its content is not needed and is wiped at
      // once.
      ZeroByteArray(plain);
      return true;
    } catch (const EFileEncryption&) {
      return false;
    }
  }
  return CleanText(DecodeTextWithBom(bytes));
}

} // namespace

QString TDbConnectionConfig::DefaultFileName(const QString& AExeFileName) {
  const QString suffix = QStringLiteral("_Polaczenia.dat");
  if (AExeFileName.isEmpty())
    return AppPaths::KeptBesideProgram(AppPaths::ProgramBaseName() + suffix);
  const QFileInfo exe(AExeFileName);
  // completeBaseName cuts the last extension alone: "/opt/app.v2.exe" gives
  // "/opt/app.v2_Polaczenia.dat".
  return exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + suffix;
}

void TDbConnectionConfig::LoadFromFile(const QString& AFileName) {
  Clear();
  // Forgotten before reading, so that after a failed load the next save checks the file's content
  // instead of taking it for known.
  FKnownFile.clear();
  FKnownHash.clear();
  const QString file = QFileInfo(AFileName).absoluteFilePath();
  QByteArray bytes;
  int err = 0;
  if (!ReadAll(file, bytes, err)) {
    // ENOTDIR means that part of the path is not a folder, so the file cannot exist either; both
    // cases count as an empty list.
    if (err == ENOENT || err == ENOTDIR)
      return;
    throw EDbConnectionConfig(ReadFailure(AFileName, err));
  }
  // Taken from the bytes as they lie on disk, before decryption, because SaveToFile compares it
  // with the hash of the raw file.
  const QByteArray hash = Crypto::Sha256(bytes);
  const bool container = TFileEncryption::IsEncrypted(bytes);
  if (container) {
    try {
      bytes = TFileEncryption::Decrypt(bytes);
    } catch (const EFileEncryption& e) {
      // Raised again with the same type, so that callers can still tell a container that does not
      // open, now with the file named.
      throw EFileEncryption(ListFailure(AFileName, e.Message()));
    }
  }
  QString text = DecodeTextWithBom(bytes);
  ZeroByteArray(bytes);
  // Bytes that are neither would read as an empty list, and the next save
  // would put that in their place.
  if (!container && !CleanText(text))
    throw EDbConnectionConfig(
        ListFailure(AFileName, QStringLiteral("plik nie jest zaszyfrowaną listą połączeń ani tekstem INI.")));
  const TIniDocument doc = TIniDocument::Parse(text);
  // The decoded text includes the passwords, so it is blanked as soon as it has been parsed.
  text.fill(QLatin1Char(' '));

  QList<TDbConnectionParams> items;
  // Names already taken, so that a list of thousands is read in one pass.
  QHash<QString, qsizetype> taken;
  // Gives the position in the list for a name, or -1. NameKey serves both storing and looking up,
  // so the two agree on which names are equal.
  const auto indexIn = [&taken](QStringView name) { return taken.value(TIniDocument::NameKey(name), -1); };
  for (const TIniSection& s : doc.Sections) {
    if (!s.Name.startsWith(ConnectionPrefix, Qt::CaseInsensitive))
      continue;
    TDbConnectionParams p = ConnectionOf(s);
    // Of sections with the same name the first one wins and later ones are ignored, which keeps
    // names unique in the list.
    if (indexIn(p.Name) < 0) {
      taken.insert(TIniDocument::NameKey(p.Name), items.size());
      items.append(p);
    }
  }
  FItems = items;
  if (const TIniSection* general = doc.Find(SectionGeneral)) {
    // The default takes the spelling of the list entry. A default that names no connection is
    // dropped, and the first connection takes its place below.
    const qsizetype i = indexIn(general->Value(KeyDefault));
    if (i >= 0)
      FDefaultName = FItems[i].Name;
  }
  if (FDefaultName.isEmpty() && !FItems.isEmpty())
    FDefaultName = FItems.first().Name;
  // Set at the very end, so that a load which raised leaves no file marked as known.
  FKnownFile = file;
  FKnownHash = hash;
}

void TDbConnectionConfig::SaveToFile(const QString& AFileName) {
  // Connections that came from a file never passed AddOrUpdate, so all are tested here, before
  // anything on disk changes.
  for (const TDbConnectionParams& p : FItems)
    RefuseControlCharacters(p);
  const QFileInfo info(AFileName);
  const QString file = info.absoluteFilePath();
  const QString folder = info.absolutePath();
  if (!AppPaths::EnsureFolder(folder))
    throw EDbConnectionConfig(QStringLiteral("Nie można utworzyć katalogu \"%1\".").arg(folder));

  QByteArray plain = IniText(FItems, FDefaultName).toUtf8();
  QByteArray sealed;
  try {
    // Sealing comes before the existing file is touched: if it fails, the disk stays as it was,
    // and the plain text with its passwords is wiped on either way out.
    sealed = TFileEncryption::Encrypt(plain);
  } catch (...) {
    ZeroByteArray(plain);
    throw;
  }
  ZeroByteArray(plain);

  // A file in the way that does not give a list back is kept beside, so that
  // an empty list never silently takes its place.
  if (QFileInfo(file).isFile()) {
    QByteArray old;
    int err = 0;
    if (!ReadAll(file, old, err))
      throw EDbConnectionConfig(
          QStringLiteral("%1 Lista połączeń nie została zapisana, aby nie utracić zawartości pliku.")
              .arg(ReadFailure(AFileName, err)));
    // Matching path and hash mean that this object read or wrote exactly these bytes, so
    // decrypting them again is skipped. If another program changed the file meanwhile, the hashes
    // differ and ReadsBack decides whether a copy is needed.
    const bool known = file == FKnownFile && Crypto::Sha256(old) == FKnownHash;
    if (!known && !ReadsBack(old)) {
      QString error;
      // A copy that cannot be written stops the save, as going on would destroy the sole remaining
      // content. Mode 0600 limits access to the owner.
      if (!AtomicFile::TryWrite(FreeCopyName(file), old, &error, 0600))
        throw EDbConnectionConfig(error);
    }
    ZeroByteArray(old);
  }

  QString error;
  if (!AtomicFile::TryWrite(AFileName, sealed, &error, 0600))
    throw EDbConnectionConfig(error);
  // Recorded after the write succeeded; a failed one leaves the earlier record, which still
  // describes the file on disk.
  FKnownFile = file;
  FKnownHash = Crypto::Sha256(sealed);
}

void TDbConnectionConfig::Clear() {
  // The known path and hash stay, because emptying the list changes nothing on disk.
  FItems.clear();
  FDefaultName.clear();
}

int TDbConnectionConfig::IndexOf(const QString& AName) const {
  for (qsizetype i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i].Name, AName))
      return static_cast<int>(i);
  return -1;
}

bool TDbConnectionConfig::Find(const QString& AName, TDbConnectionParams& AParams) const {
  const int i = IndexOf(AName);
  // A miss resets AParams to default values, so the caller never keeps data from an earlier
  // lookup.
  AParams = i >= 0 ? FItems[i] : TDbConnectionParams{};
  return i >= 0;
}

bool TDbConnectionConfig::GetDefault(TDbConnectionParams& AParams) const {
  return Find(FDefaultName, AParams);
}

TDbConnectionParams TDbConnectionConfig::GetItem(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  return FItems[AIndex];
}

void TDbConnectionConfig::AddOrUpdate(const TDbConnectionParams& AParams) {
  // The name becomes part of an INI section name, which square brackets delimit.
  if (TrimText(AParams.Name).isEmpty() || AParams.Name.contains(QLatin1Char('[')) ||
      AParams.Name.contains(QLatin1Char(']')))
    throw EDbConnectionConfig(
        QStringLiteral(
            "Nieprawidłowa nazwa połączenia \"%1\". Nazwa nie może być pusta ani zawierać znaków [ ].")
            .arg(AParams.Name));
  // The reader trims every value, the section name and the default's name:
  // store what it will give back.
  TDbConnectionParams p = AParams;
  p.Name = TrimText(p.Name);
  p.Provider = TrimText(p.Provider);
  p.Server = TrimText(p.Server);
  p.Database = TrimText(p.Database);
  p.UserName = TrimText(p.UserName);
  p.Password = TrimText(p.Password);
  RefuseControlCharacters(p);

  const int i = IndexOf(p.Name);
  if (i >= 0) {
    // Must run before the entry is overwritten, while its old name can still be compared.
    // Replacing the default "Main" with "MAIN" thus keeps it the default under the new spelling.
    if (SameText(FDefaultName, FItems[i].Name))
      FDefaultName = p.Name;
    FItems[i] = p;
  } else {
    FItems.append(p);
  }
  if (FDefaultName.isEmpty())
    FDefaultName = p.Name;
}

void TDbConnectionConfig::Delete(const QString& AName) {
  const int i = IndexOf(AName);
  if (i < 0)
    return;
  // Worked out before removal, since the name goes away with the entry. With A, B and C and
  // default A, deleting A makes B the default.
  const bool wasDefault = SameText(FItems[i].Name, FDefaultName);
  FItems.removeAt(i);
  if (wasDefault)
    FDefaultName = FItems.isEmpty() ? QString() : FItems.first().Name;
}

void TDbConnectionConfig::GetNames(QStringList& AList) const {
  AList.clear();
  AList.reserve(FItems.size());
  for (const TDbConnectionParams& p : FItems)
    AList.append(p.Name);
}

void TDbConnectionConfig::SetDefaultName(const QString& Value) {
  // Leaves the list without a default for now; after a save, the next load picks the first
  // connection again.
  if (Value.isEmpty()) {
    FDefaultName.clear();
    return;
  }
  const int i = IndexOf(Value);
  if (i < 0)
    throw EDbConnectionConfig(QStringLiteral("Połączenie \"%1\" nie istnieje.").arg(Value));
  FDefaultName = FItems[i].Name;
}
