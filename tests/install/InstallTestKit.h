#pragma once
// The installation tests run the build's own tools on the build they belong
// to: cmake --install, cpack, dpkg-deb, desktop-file-validate and the
// installed program itself.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace InstallTestKit {

struct TRun {
  bool Finished = false;
  int Code = -1;
  QString Out;
  QString Err;
  // Command, exit code and both outputs, for a failure's message.
  QString Describe(const QString& command) const;
};

// Runs a program to its end (at most two minutes).
TRun RunTool(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
             const QString& folder = QString());

// One entry of a tree: the path and its permission bits, "usr/bin/ 0755".
QString Entry(const QString& path, int mode);
// Every entry under a folder, relative to it, one a line in path order;
// folders end in "/".
QString Tree(const QString& folder);

// The contents of an installation under /usr, as Tree gives them: what the
// program needs at run time and nothing else, with the modes of each.
QString ExpectedTree();

// The architecture dpkg builds for ("amd64").
QString DebianArchitecture();

} // namespace InstallTestKit
