#pragma once
// A lenient INI codec for the program's own files (the connection list and the
// installation settings). QSettings' INI format quotes, escapes and reorders
// and must not be used for them.
//
// Reading: every line is trimmed; empty lines and lines starting with ";" are
// skipped; "[name]" opens a section (name trimmed); a section whose name
// already occurred (ignoring case) is ignored as a whole; lines before the first
// section are ignored; other lines split at the first "=" into a key (trailing
// blanks removed) and a value (leading blanks removed). Section names and keys
// match ignoring case.
//
// Writing: "[name]" lines, "key=value" lines, CR LF line ends, one empty line
// after each section.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

struct TIniEntry {
  QString Key;
  QString Value;
};

struct TIniSection {
  QString Name;
  QList<TIniEntry> Entries;

  // The value of the first entry with the key (ignoring case), or `fallback`.
  QString Value(QStringView key, const QString& fallback = QString()) const;
  bool Has(QStringView key) const;
  // Replaces the first entry with the key, or appends one.
  void Set(const QString& key, const QString& value);
};

class TIniDocument {
public:
  QList<TIniSection> Sections;

  static TIniDocument Parse(QStringView text);
  QString ToText() const;

  // The same text for names that match ignoring case (for hash lookups).
  static QString NameKey(QStringView name);

  const TIniSection* Find(QStringView name) const;
  TIniSection* Find(QStringView name);
  // The section of that name, appended when missing.
  TIniSection& Ensure(const QString& name);
};

// The text with `key` of the section `section` set to `value` as the reader
// sees them: the line of that entry replaced, else a line added after the
// section's last entry, else the section appended. Every other line, comments
// and repeated sections included, stays as it stands.
QString SetIniValue(QStringView text, QStringView section, const QString& key, const QString& value);

// Decodes file bytes: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark selects
// that encoding and is skipped; without one the bytes are UTF-8.
QString DecodeTextWithBom(const QByteArray& bytes);

// True when the text holds a character below U+0020, which would break a line
// of INI text.
bool HasControlCharacter(QStringView text);
