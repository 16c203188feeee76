/*
 * Finds named parameters in SQL text, reads option lines and supplies the default refusals for
 * engines without program collations or functions. TDbSqlText scans the text once in its
 * constructor; lookups and rewriting then work from the recorded names and positions. Option
 * searches a connection's lines through DbOptionLineValue, first with the provider prefix and then
 * without.
 */
#include "uDbBackend.h"

#include "uAppText.h"

namespace {

bool IsNameChar(QChar c) { return c == u'_' || c.isLetterOrNumber(); }

// The end of a quoted part that starts at `pos` and closes with `close`
// (a doubled closing character stays inside).
qsizetype SkipQuoted(const QString& sql, qsizetype pos, QChar close) {
  const qsizetype n = sql.size();
  for (qsizetype i = pos + 1; i < n; ++i) {
    if (sql[i] == close) {
      // In 'a''b' the quotes at 2 and 3 form a pair and are skipped, so the result is 6.
      if (i + 1 < n && sql[i + 1] == close) {
        ++i;
        continue;
      }
      return i + 1;
    }
  }
  // An unclosed part runs to the end of the text, so nothing in it is taken for a parameter.
  return n;
}

} // namespace

TDbSqlText::TDbSqlText(const QString& sql) : FSql(sql) {
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == u'\'' || c == u'"' || c == u'`') {
      i = SkipQuoted(sql, i, c);
    } else if (c == u'[') {
      i = SkipQuoted(sql, i, QLatin1Char(']'));
    } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
      i = end < 0 ? n : end + 1;
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
      // The whole run of colons is consumed; otherwise the second colon of "a::b" would start a
      // parameter "b".
      i += 2;
      while (i < n && sql[i] == u':')
        ++i;
    } else if (c == u':' && i + 1 < n && IsNameChar(sql[i + 1])) {
      qsizetype end = i + 1;
      while (end < n && IsNameChar(sql[end]))
        ++end;
      const QStringView name = QStringView(sql).mid(i + 1, end - i - 1);
      // A repeated name shares one index: ":Id" and a later ":id" give one name, "Id", and two
      // occurrences with Param 0.
      int param = ParamIndex(name);
      if (param < 0) {
        param = int(FNames.size());
        FNames.append(name.toString());
      }
      FOccurrences.append({i, end - i, param});
      i = end;
    } else {
      ++i;
    }
  }
}

int TDbSqlText::ParamIndex(QStringView name) const {
  for (qsizetype i = 0; i < FNames.size(); ++i)
    if (SameText(FNames[i], name))
      return int(i);
  return -1;
}

QString TDbSqlText::Rewritten(const std::function<QString(int param)>& placeholder) const {
  QString out;
  out.reserve(FSql.size() + FOccurrences.size() * 4);
  // For "x=:a AND y=:b" and placeholder "?", this copies "x=", adds "?", continues from 4 with "
  // AND y=", and ends as "x=? AND y=?".
  qsizetype from = 0;
  for (const TOccurrence& o : FOccurrences) {
    out.append(QStringView(FSql).mid(from, o.Position - from));
    out.append(placeholder(o.Param));
    from = o.Position + o.Length;
  }
  out.append(QStringView(FSql).mid(from));
  return out;
}

QString DbOptionLineValue(const QStringList& lines, QStringView name, bool* found) {
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QStringView lineName = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
    if (SameText(TrimText(lineName), name)) {
      if (found)
        *found = true;
      // A line without "=" counts as found with an empty value, so callers need `found` to tell it
      // from an absent one. The value is not trimmed.
      return eq < 0 ? QString() : line.mid(eq + 1);
    }
  }
  if (found)
    *found = false;
  return {};
}

QStringList DbOptionLines(QStringView text) {
  QStringList lines;
  for (QStringView line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    if (!TrimText(line).isEmpty())
      lines.append(line.toString());
  }
  return lines;
}

QString TDbConnectSettings::Option(QStringView name, bool* found) const {
  bool here = false;
  // The prefixed line wins even when its value is empty, because the fallback depends on `here`
  // and not on the value.
  QString value = DbOptionLineValue(Options, Provider + QLatin1Char('.') + name.toString(), &here);
  if (!here)
    value = DbOptionLineValue(Options, name, &here);
  if (found)
    *found = here;
  return value;
}

// Reached when a back end does not override it; TDbConnection::Connect asks SupportsCollations
// first.
void IDbBackend::RegisterCollation(const QString& name, TDbCollation) {
  throw EDbError(QStringLiteral("Ten typ bazy danych nie pozwala dodać porównania tekstów %1.").arg(name));
}

void IDbBackend::RegisterFunction(const QString& name, int, TDbFunction) {
  throw EDbError(QStringLiteral("Ten typ bazy danych nie pozwala dodać funkcji %1.").arg(name));
}
