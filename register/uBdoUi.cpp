/*
 * Gives the register windows their common services: running a call with its outcome put on a
 * status line, saving and opening printouts, answering permission questions, and bundling what a
 * window works with. A printout passes through name cleaning, the folder check, an exclusive
 * create and then the desktop's opener, and failures on that path are raised as exceptions.
 * RunBdoCall is where such exceptions can become status text. A context borrows its repository and
 * asks it for clients and settings of the one company it holds.
 */
#include "uBdoUi.h"

#include "uAppCodeForm.h"
#include "uAppError.h"
#include "uAppPaths.h"
#include "uAppShell.h"
#include "uAppText.h"
#include "uBdo.h"
#include "uBdoTransport.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The wait cursor for the life of the object.
class TWaitCursor {
public:
  // Qt stacks override cursors, so each one set needs exactly one restore; a copied object would
  // restore a cursor it never set.
  TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

bool IsInvalidFileNameChar(QChar c) { return c.unicode() < 32 || QStringView(u"\"*/:<>?\\|").contains(c); }

// The plain name counts as the first try, so the last one tried ends in " (1000)".
constexpr int MaxPrintoutNames = 1000;

QString WriteError(const QString& fileName, int error) {
  // Both values are filled in by one arg() call, so a "%2" that happens to stand in the file name
  // is left as it is.
  return QStringLiteral("Nie można zapisać wydruku %1: %2")
      .arg(QDir::toNativeSeparators(fileName), SystemErrorText(error));
}

// Writes the bytes into a file that did not exist; false when the name is taken.
bool WriteNewFile(const QString& fileName, const QByteArray& bytes) {
  const QByteArray path = QFile::encodeName(fileName);
  // O_EXCL makes the test for an existing name and the creation one step, so two running programs
  // cannot take the same name. Mode 0600 keeps the printout to its owner, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Only a taken name is an answer for the caller, who then tries the next one; every other
    // failure ends the search.
    if (errno == EEXIST)
      return false;
    throw EFileWriteError(WriteError(fileName, errno));
  }
  // One write may take fewer bytes than offered, so the loop goes on from what is done. Empty
  // bytes skip it and leave an empty file.
  qsizetype done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno; EIO stands for it and ends a loop that would not
      // advance.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += n;
  }
  // Closing can report a write that failed late. An error already found is kept, as it came first.
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error != 0) {
    ::unlink(path.constData());
    throw EFileWriteError(WriteError(fileName, error));
  }
  return true;
}

} // namespace

bool RunBdoCall(TAppCodeForm* AForm, const std::function<void()>& AProc, const QString& ASuccessText) {
  const TWaitCursor wait;
  // An error of an earlier call that is still shown goes with this success.
  const QString earlierError = AForm && AForm->StatusIsError() ? AForm->StatusText() : QString();
  try {
    AProc();
  } catch (const EAbort&) {
    // Handled ahead of the general clause, so a silent abort never turns into an error text on the
    // status line.
    throw;
  } catch (const std::exception& e) {
    if (!AForm)
      throw;
    AForm->SetStatus(ExceptionMessage(e), true);
    return false;
  }
  // The status is compared with the text from before the call, so an error that AProc itself put
  // there stays.
  if (AForm && !ASuccessText.isEmpty())
    AForm->SetStatus(ASuccessText, false);
  else if (AForm && !earlierError.isEmpty() && AForm->StatusIsError() && AForm->StatusText() == earlierError)
    AForm->SetStatus(QString(), false);
  return true;
}

QString PrintoutFileName(const QString& AName) {
  // Each bad character becomes one "_", so "KPO 1/2024" gives "KPO 1_2024" and the slash cannot
  // act as a folder separator. A name of "/" alone gives "_", not "BDO".
  QString name = TrimText(AName);
  for (QChar& c : name)
    if (IsInvalidFileNameChar(c))
      c = u'_';
  return name.isEmpty() ? QStringLiteral("BDO") : name;
}

QString PrintoutFolder() {
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                             .filePath(QStringLiteral("Wydruki"));
  if (!AppPaths::EnsureFolder(folder, 0700))
    throw EFileWriteError(
        QStringLiteral("Nie można utworzyć folderu wydruków %1.").arg(QDir::toNativeSeparators(folder)));
  // A folder left open to others by an older copy is closed again.
  struct stat info {};
  const QByteArray path = QFile::encodeName(folder);
  // 077 covers the group and other bits: mode 0755 leaves 055 and is closed to 0700, while 0700
  // leaves 0 and is not touched.
  if (::stat(path.constData(), &info) == 0 && (info.st_mode & 077) != 0)
    ::chmod(path.constData(), 0700);
  return folder;
}

QString OpenBdoDocument(const QString& AName, const QByteArray& ABytes) {
  // The content decides, not the name: whatever does not begin with "%PDF", empty bytes included,
  // is taken for HTML.
  const QString extension = ABytes.startsWith("%PDF") ? QStringLiteral(".pdf") : QStringLiteral(".html");
  const QDir folder(PrintoutFolder());
  const QString base = PrintoutFileName(AName);
  QString fileName;
  for (int n = 1; fileName.isEmpty(); ++n) {
    if (n > MaxPrintoutNames)
      throw EFileWriteError(WriteError(folder.filePath(base + extension), EEXIST));
    const QString candidate = folder.filePath(
        n == 1 ? base + extension : QStringLiteral("%1 (%2)%3").arg(base, QString::number(n), extension));
    if (WriteNewFile(candidate, ABytes))
      fileName = candidate;
  }
  // The file stays on disk when no program opens it, and the message names its path so the user
  // can still reach it.
  if (!ShellOpenFile(fileName))
    throw EBdoError(
        QStringLiteral("Wydruk zapisano w pliku %1, ale nie znaleziono programu, który otwiera takie pliki.")
            .arg(QDir::toNativeSeparators(fileName)));
  return fileName;
}

// ---------------------------------------------------------------------------
// Access

TBdoAccess TBdoAccess::ForUser(const TUser& AUser) {
  TBdoAccess access;
  access.Bdo = UserFunctionPermissions(AUser, QString::fromUtf16(BdoFunctionCode));
  access.Settings = UserFunctionPermissions(AUser, QString::fromUtf16(BdoSettingsFunctionCode));
  // A user whose Id is 0 does not count as an administrator, even with IsAdmin and IsActive set.
  access.Administrator = AUser.Id != 0 && AUser.IsAdmin && AUser.IsActive;
  return access;
}

TBdoAccess TBdoAccess::Full() {
  TBdoAccess access;
  access.Bdo = access.Settings = StandardPermissions | ExchangePermissions;
  access.Administrator = true;
  return access;
}

bool TBdoAccess::CanView() const { return Bdo.Contains(upView); }
bool TBdoAccess::CanReceive() const { return Bdo.Contains(upView) && Bdo.Contains(upReceive); }
// Someone with Add but not Send may change local data yet not the register. ReadOnlyReason tests
// the same two parts and must change along with this.
bool TBdoAccess::CanEdit() const { return CanEditData() && Bdo.Contains(upSend); }
bool TBdoAccess::CanDelete() const { return Bdo.Contains(upDelete) && Bdo.Contains(upSend); }
bool TBdoAccess::CanSend() const { return Bdo.Contains(upSend); }
bool TBdoAccess::CanEditData() const { return Bdo.Contains(upAdd) || Bdo.Contains(upEdit); }
bool TBdoAccess::CanDeleteData() const { return Bdo.Contains(upDelete); }
bool TBdoAccess::CanEditSettings() const { return Settings.Contains(upAdd) || Settings.Contains(upEdit); }
bool TBdoAccess::CanEditRates() const { return CanEditSettings() && Administrator; }
// Unlike CanReceive, this looks at the settings set and does not ask for View.
bool TBdoAccess::CanReceiveSettings() const { return Settings.Contains(upReceive); }

QString TBdoAccess::ReadOnlyReason() const {
  if (!CanEditData())
    return QStringLiteral("Nie masz uprawnień do zmian w BDO.");
  if (!Bdo.Contains(upSend))
    return MissingPermissionMessage(upSend);
  return QString();
}

QString TBdoAccess::ReceiveDeniedReason() const {
  if (!Bdo.Contains(upView))
    return QStringLiteral("Nie masz uprawnień do BDO.");
  if (!Bdo.Contains(upReceive))
    return MissingPermissionMessage(upReceive);
  return QString();
}

// ---------------------------------------------------------------------------
// Window context

TBdoContext TBdoContext::Make(TBdoRepository* ARepository, const TCompany& ACompany, const QString& AUserName,
                              const TBdoAccess& AAccess, IBdoTransportPtr ATransport) {
  // Checked once here because CreateApi and Settings use the pointer without a test.
  if (!ARepository)
    throw EArgumentNilException(QStringLiteral("Okna BDO wymagają repozytorium BDO."));
  // Each context made here starts with its own empty CreateDoubts set; only copies of it share
  // that set.
  TBdoContext context;
  context.Repository = ARepository;
  context.Company = ACompany;
  context.UserName = AUserName;
  context.Access = AAccess;
  context.Transport = std::move(ATransport);
  return context;
}

std::unique_ptr<TBdoApi> TBdoContext::CreateApi() const {
  return Repository->CreateApi(Company.Id, Transport);
}

TBdoSettings TBdoContext::Settings() const { return Repository->GetSettings(Company.Id); }

QString TBdoContext::Subtitle() const {
  QString text = Company.ShortName;
  if (!Company.Nip.isEmpty())
    text += QStringLiteral(" (NIP %1)").arg(CompanyNipText(Company));
  if (!Company.Bdo.isEmpty())
    text += QStringLiteral(", BDO ") + Company.Bdo;
  return text;
}

// The codes registered here are the ones TBdoAccess::ForUser looks up, so both must keep using the
// same constants.
void RegisterBdoFunctions(const QString& AGroup) {
  const TUserPermissions every = StandardPermissions | ExchangePermissions;
  RegisterAppFunction(QString::fromUtf16(BdoFunctionCode),
                      QStringLiteral("BDO - karty przekazania i ewidencji odpadów, sprawozdania"), AGroup,
                      every);
  RegisterAppFunction(QString::fromUtf16(BdoSettingsFunctionCode),
                      QStringLiteral("BDO - ustawienia połączenia (klucze API)"), AGroup, every);
}
