#pragma once
// Folders and program files for the tests of files kept beside the program.

#include <QString>
#include <QtGlobal>

// A folder nobody may write into, root included, while the object lives;
// On() is false when the file system cannot do that.
class TImmutableFolder {
public:
  explicit TImmutableFolder(const QString& folder);
  ~TImmutableFolder();
  TImmutableFolder(const TImmutableFolder&) = delete;
  TImmutableFolder& operator=(const TImmutableFolder&) = delete;
  bool On() const { return FOn; }

private:
  int FFd;
  bool FOn = false;
};

// The running program stands in another file for the life of the object.
class TProgramFileScope {
public:
  explicit TProgramFileScope(const QString& file);
  ~TProgramFileScope();
  TProgramFileScope(const TProgramFileScope&) = delete;
  TProgramFileScope& operator=(const TProgramFileScope&) = delete;
};

// Writes of this process that would make a file larger than the given size
// fail (EFBIG, the file size limit), as on a full disk, while the object
// lives; the log is tried again afterwards.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(qint64 bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  unsigned long long FCurrent;
  unsigned long long FMaximum;
  void (*FSignal)(int);
};
