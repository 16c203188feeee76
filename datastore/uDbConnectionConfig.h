#pragma once
// The list of the program's database connections and its file beside the
// program ("<program>_Polaczenia.dat"): INI text in UTF-8 sealed in the
// encrypted container. A plain INI text (UTF-8 or UTF-16 by its byte-order
// mark) is read as well; every save writes a container, replacing the file
// atomically.

#include "uAppError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

WASTRIX_DECLARE_ERROR(EDbConnectionConfig, EAppError);

struct TDbConnectionParams {
  QString Name;
  QString Provider; // "SQL Server", "SQL Server Compact", "SQLite", or another name kept as it is
  QString Server;   // host, optionally followed by "\" and the instance; empty for files
  int Port = 0;     // 0: the provider's default
  QString Database; // database name, or the file's path
  QString UserName;
  QString Password;
  // Provider options, one "name=value" per line, each ended by CR LF, kept
  // verbatim ("SQLite.ForeignKeys=True").
  QString SpecificOptions;
  bool WindowsAuthentication = false;
};

class TDbConnectionConfig {
public:
  TDbConnectionConfig() = default;

  // The list file of a program file (made absolute against the current
  // folder): its extension replaced by "_Polaczenia.dat". Empty: the running
  // program's list, in the folder beside the program.
  static QString DefaultFileName(const QString& AExeFileName = QString());

  // Replaces the list with the file's connections. A missing file gives an
  // empty list; an unreadable file or a container that does not open raises
  // and leaves the list empty.
  void LoadFromFile(const QString& AFileName);
  // Writes the list as a container. A file in the way that cannot be read
  // back (damaged container, bytes that are not text) is first copied to
  // "<file>.bak"; a file that cannot be read at all is not replaced.
  void SaveToFile(const QString& AFileName);

  void Clear();
  int IndexOf(const QString& AName) const;
  bool Find(const QString& AName, TDbConnectionParams& AParams) const;
  bool GetDefault(TDbConnectionParams& AParams) const;
  TDbConnectionParams GetItem(int AIndex) const;
  // Replaces the connection of the same name (ignoring case) in its place, or
  // appends it. The name, provider, server, database, user name and password
  // are stored trimmed, as the file would give them back; no field may hold a
  // character below U+0020.
  void AddOrUpdate(const TDbConnectionParams& AParams);
  void Delete(const QString& AName);
  void GetNames(QStringList& AList) const;

  const QString& DefaultName() const { return FDefaultName; }
  void SetDefaultName(const QString& Value);
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  QList<TDbConnectionParams> FItems;
  QString FDefaultName;
  // The file and the SHA-256 of the bytes last read or written successfully:
  // a save over those very bytes needs no check that they still open.
  QString FKnownFile;
  QByteArray FKnownHash;
};
