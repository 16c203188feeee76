#include "uFolderKit.h"

#include "uAppPaths.h"
#include "uTestKit.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

TImmutableFolder::TImmutableFolder(const QString& folder)
    : FFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  int flags = 0;
  FOn = FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags |= FS_IMMUTABLE_FL, ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0);
}

TImmutableFolder::~TImmutableFolder() {
  int flags = 0;
  if (FOn && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(FFd, FS_IOC_SETFLAGS, &flags);
  }
  if (FFd >= 0)
    ::close(FFd);
}

TProgramFileScope::TProgramFileScope(const QString& file) { AppPaths::SetProgramFileOverride(file); }

TProgramFileScope::~TProgramFileScope() {
  AppPaths::SetProgramFileOverride(TestKit::ProgramFolder() + QStringLiteral("/Wastrix"));
}
