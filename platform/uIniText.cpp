/*
 * Reads INI text into sections with ordered entries, looks values up, and writes them back as a
 * whole document or as an edit of one line. Parse drops comments and repeated sections, so ToText
 * cannot restore them; SetIniValue works on the raw lines instead and keeps them. Both have to
 * agree on which section and entry count, namely the first of a name ignoring case, or a stored
 * value would not be the one read back. Lookups scan the lists in file order.
 */
#include "uIniText.h"

#include "uAppText.h"

#include <QSet>
#include <QStringDecoder>

#include <cstring>

QString TIniSection::Value(QStringView key, const QString& fallback) const {
  for (const TIniEntry& e : Entries)
    if (SameText(e.Key, key))
      return e.Value;
  return fallback;
}

bool TIniSection::Has(QStringView key) const {
  for (const TIniEntry& e : Entries)
    if (SameText(e.Key, key))
      return true;
  return false;
}

void TIniSection::Set(const QString& key, const QString& value) {
  for (TIniEntry& e : Entries)
    if (SameText(e.Key, key)) {
      e.Value = value;
      return;
    }
  Entries.append({key, value});
}

QString TIniDocument::NameKey(QStringView name) {
  // Code point by code point, as a comparison ignoring case folds them.
  QString key;
  key.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    char32_t code = name[i].unicode();
    // A valid surrogate pair is folded as one code point and its second half skipped; a lone
    // surrogate goes through as its own unit.
    if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(name[i], name[i + 1]);
      ++i;
    }
    const char32_t folded = QChar::toCaseFolded(code);
    if (QChar::requiresSurrogates(folded))
      key.append(QChar(QChar::highSurrogate(folded))).append(QChar(QChar::lowSurrogate(folded)));
    else
      key += QChar(char16_t(folded));
  }
  return key;
}

TIniDocument TIniDocument::Parse(QStringView text) {
  TIniDocument doc;
  TIniSection* current = nullptr;
  bool skipping = true; // before the first section, or inside a repeated one
  QSet<QString> seen;   // a list of thousands of sections is read in one pass
  qsizetype pos = 0;
  const qsizetype n = text.size();
  // `<=` gives empty text, or text ending in a line break, one last empty line, which is skipped;
  // pos then becomes n + 1 and ends the loop.
  while (pos <= n) {
    qsizetype end = pos;
    while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
      ++end;
    const QString line = TrimText(text.mid(pos, end - pos));
    // CR LF counts as one break, so the LF does not start a line of its own. A lone CR or a lone
    // LF also ends a line.
    if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
      ++end;
    pos = end + 1;

    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
      const QString name = TrimText(QStringView(line).mid(1, line.size() - 2));
      if (seen.contains(TIniDocument::NameKey(name))) {
        skipping = true;
        current = nullptr;
      } else {
        seen.insert(TIniDocument::NameKey(name));
        doc.Sections.append(TIniSection{name, {}});
        // The pointer goes into the list, so it holds only until the next append, and that append
        // sets it anew.
        current = &doc.Sections.last();
        skipping = false;
      }
      continue;
    }
    if (skipping || !current)
      continue;
    // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". A line without "=" is
    // kept as a key with an empty value, which ToText writes as "key=".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
      current->Entries.append({line, QString()});
    else
      current->Entries.append(
          {TrimRightText(QStringView(line).left(eq)), TrimLeftText(QStringView(line).mid(eq + 1))});
  }
  return doc;
}

QString TIniDocument::ToText() const {
  QString out;
  for (const TIniSection& s : Sections) {
    out += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
    for (const TIniEntry& e : s.Entries)
      out += e.Key + QLatin1Char('=') + e.Value + QStringLiteral("\r\n");
    out += QStringLiteral("\r\n");
  }
  return out;
}

const TIniSection* TIniDocument::Find(QStringView name) const {
  for (const TIniSection& s : Sections)
    if (SameText(s.Name, name))
      return &s;
  return nullptr;
}

TIniSection* TIniDocument::Find(QStringView name) {
  for (TIniSection& s : Sections)
    if (SameText(s.Name, name))
      return &s;
  return nullptr;
}

// The reference points into Sections, so adding another section may invalidate it.
TIniSection& TIniDocument::Ensure(const QString& name) {
  if (TIniSection* s = Find(name))
    return *s;
  Sections.append(TIniSection{name, {}});
  return Sections.last();
}

QString SetIniValue(QStringView text, QStringView section, const QString& key, const QString& value) {
  // CR LF is used if the text has one or has no LF at all, as when it is empty. The lines are
  // rejoined with this one ending, so mixed line ends become uniform.
  const QString eol = text.contains(u"\r\n") || !text.contains(QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                                  : QStringLiteral("\n");
  QStringList lines;
  for (qsizetype pos = 0, n = text.size(); pos < n;) {
    qsizetype end = pos;
    while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
      ++end;
    lines.append(text.mid(pos, end - pos).toString());
    if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
      ++end;
    pos = end + 1;
  }
  // The first section of the name is the one read; its first entry of the key
  // is the one read.
  qsizetype insertAt = -1;
  bool inside = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = TrimText(lines[i]);
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
      if (inside)
        break;
      inside = insertAt < 0 && SameText(TrimText(QStringView(line).mid(1, line.size() - 2)), section);
      if (inside)
        insertAt = i + 1;
      // Entries of other sections are passed over below, because `inside` is false until the
      // wanted header is met.
      continue;
    }
    if (!inside)
      continue;
    // Moves past entries but not past blanks or comments, so a new key lands right after the last
    // entry: with "a=1", an empty line and "[Next]", it goes before the empty line.
    insertAt = i + 1;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (SameText(eq < 0 ? line : TrimRightText(QStringView(line).left(eq)), key)) {
      lines[i] = key + QLatin1Char('=') + value;
      return lines.join(eol) + eol;
    }
  }
  if (insertAt >= 0) {
    lines.insert(insertAt, key + QLatin1Char('=') + value);
  } else {
    // An empty line sets the new section apart unless the text is empty or already ends with one.
    if (!lines.isEmpty() && !TrimText(lines.last()).isEmpty())
      lines.append(QString());
    lines << QLatin1Char('[') + section.toString() + QLatin1Char(']') << key + QLatin1Char('=') + value
          << QString();
  }
  return lines.join(eol) + eol;
}

QString DecodeTextWithBom(const QByteArray& bytes) {
  auto starts = [&](const char* bom, int len) {
    return bytes.size() >= len && std::memcmp(bytes.constData(), bom, static_cast<size_t>(len)) == 0;
  };
  if (starts("\xEF\xBB\xBF", 3))
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (starts("\xFF\xFE", 2)) {
    QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    // decode() gives a lazy result that is turned into the QString by this return, while the
    // decoder and the bytes still exist.
    return dec.decode(QByteArrayView(bytes).sliced(2));
  }
  if (starts("\xFE\xFF", 2)) {
    QStringDecoder dec(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
    return dec.decode(QByteArrayView(bytes).sliced(2));
  }
  return QString::fromUtf8(bytes);
}

// Tab, CR and LF count as control characters here; U+007F does not, and empty text gives false.
bool HasControlCharacter(QStringView text) {
  for (QChar c : text)
    if (c.unicode() < 0x20)
      return true;
  return false;
}
