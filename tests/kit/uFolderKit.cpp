/*
 * Changes a folder's flags, the program's path or the process's file size limit in a constructor
 * and puts it back in the destructor, so each change lasts for one scope.
 */
#include "uFolderKit.h"

#include "uAppPaths.h"
#include "uTestKit.h"

#include <QFile>

#include "uLogger.h"

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

TImmutableFolder::TImmutableFolder(const QString& folder)
    : FFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  int flags = 0;
  FOn = FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags |= FS_IMMUTABLE_FL, ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0);
}

TImmutableFolder::~TImmutableFolder() {
  int flags = 0;
  // Flags are read afresh so that only the immutable bit is dropped, and only if this object
  // managed to set it.
  if (FOn && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(FFd, FS_IOC_SETFLAGS, &flags);
  }
  if (FFd >= 0)
    ::close(FFd);
}

TProgramFileScope::TProgramFileScope(const QString& file) { AppPaths::SetProgramFileOverride(file); }

TProgramFileScope::~TProgramFileScope() {
  // Goes back to a fixed path, not to the previous override, so an inner scope's end also ends the
  // outer one's.
  AppPaths::SetProgramFileOverride(TestKit::ProgramFolder() + QStringLiteral("/Wastrix"));
}

TFileSizeLimit::TFileSizeLimit(qint64 bytes) {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  FCurrent = limit.rlim_cur;
  FMaximum = limit.rlim_max;
  // Without this the kernel ends the process instead of failing the write.
  FSignal = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops; the hard one stays, so the destructor may raise it again without
  // privileges.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  struct rlimit limit {};
  limit.rlim_cur = static_cast<rlim_t>(FCurrent);
  limit.rlim_max = static_cast<rlim_t>(FMaximum);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, FSignal);
  SetLogSettings(LogSettings());
}
