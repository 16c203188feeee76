#include "uAppMessage.h"

#include "uAppText.h"

#include <QLocale>
#include <QRegularExpression>

#include <functional>

namespace {

const QChar MarkerStart(0x0001);
const QChar MarkerEnd(0x0002);
const QChar EscapedBar(0x0003);

QRegularExpression Pattern(const QString& APattern) {
  return QRegularExpression(APattern, QRegularExpression::UseUnicodePropertiesOption);
}

// Replaces every match (left to right, no overlaps) by what the function gives.
QString ReplaceEach(const QString& AText, const QRegularExpression& ARegex,
                    const std::function<QString(const QRegularExpressionMatch&)>& AReplace) {
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = ARegex.globalMatch(AText);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(AText).mid(last, match.capturedStart() - last);
    out += AReplace(match);
    last = match.capturedEnd();
  }
  out += QStringView(AText).mid(last);
  return out;
}

// The pieces of one inline pass are found by scanning, never by a pattern
// that backtracks over the rest of the line: a line of thousands of unclosed
// marks costs one pass. Each finder gives the matches of its pattern,
// leftmost first and without overlaps, with the text of the group.
struct TInlineMatch {
  qsizetype Start = 0;
  qsizetype End = 0; // past the match
  qsizetype GroupStart = 0;
  qsizetype GroupEnd = 0;
  qsizetype SecondStart = 0;
  qsizetype SecondEnd = 0;
};

// The code point at or before a position, for the tests of \s and \w.
char32_t CodeAt(QStringView AText, qsizetype AIndex) {
  const QChar c = AText.at(AIndex);
  if (c.isHighSurrogate() && AIndex + 1 < AText.size() && AText.at(AIndex + 1).isLowSurrogate())
    return QChar::surrogateToUcs4(c, AText.at(AIndex + 1));
  return c.unicode();
}
char32_t CodeBefore(QStringView AText, qsizetype AIndex) {
  const QChar c = AText.at(AIndex - 1);
  if (c.isLowSurrogate() && AIndex >= 2 && AText.at(AIndex - 2).isHighSurrogate())
    return QChar::surrogateToUcs4(AText.at(AIndex - 2), c);
  return c.unicode();
}
bool IsSpaceCode(char32_t ACode) { return QChar::isSpace(ACode) || ACode == 0x180E; }
bool IsWordCode(char32_t ACode) { return ACode == u'_' || QChar::isLetterOrNumber(ACode); }

// For every position, the first position at or after it where the test
// holds (the size of the text when there is none); a line feed, which "."
// does not cross, stops the search when the test is for a closing mark.
QList<qsizetype> NextWhere(QStringView AText, const std::function<bool(qsizetype)>& ATest,
                           bool AStopAtLineFeed) {
  QList<qsizetype> next(AText.size() + 1, AText.size());
  for (qsizetype i = AText.size() - 1; i >= 0; --i)
    next[i] = ATest(i) ? i : AStopAtLineFeed && AText.at(i) == u'\n' ? AText.size() : next[i + 1];
  return next;
}

// A group between marks of the given length, "(.+?)" between them: `AOpens`
// tests a start, `ACloses` an end; the group is never empty, never crosses a
// line and ends at the first end that fits.
QList<TInlineMatch> FindMarked(QStringView AText, qsizetype AMark, const std::function<bool(qsizetype)>& AOpens,
                               const std::function<bool(qsizetype)>& ACloses) {
  const qsizetype n = AText.size();
  const QList<qsizetype> next = NextWhere(AText, ACloses, true);
  QList<TInlineMatch> out;
  for (qsizetype p = 0; p + 2 * AMark < n;) {
    if (AOpens(p)) {
      const qsizetype e = next[p + AMark + 1];
      if (e < n) {
        out.append({p, e + AMark, p + AMark, e, 0, 0});
        p = e + AMark;
        continue;
      }
    }
    ++p;
  }
  return out;
}

// "\*\*(?=\S)(.+?)(?<=\S)\*\*"
QList<TInlineMatch> FindBold(QStringView AText) {
  const qsizetype n = AText.size();
  return FindMarked(
      AText, 2,
      [&](qsizetype p) {
        return AText.at(p) == u'*' && AText.at(p + 1) == u'*' && !IsSpaceCode(CodeAt(AText, p + 2));
      },
      [&](qsizetype e) {
        return e >= 1 && e + 1 < n && AText.at(e) == u'*' && AText.at(e + 1) == u'*' &&
               !IsSpaceCode(CodeBefore(AText, e));
      });
}

// "(?<![\w*])\*(?=\S)(.+?)(?<=\S)\*(?![\w*])"
QList<TInlineMatch> FindItalic(QStringView AText) {
  const qsizetype n = AText.size();
  const auto free = [](char32_t ACode) { return ACode != u'*' && !IsWordCode(ACode); };
  return FindMarked(
      AText, 1,
      [&](qsizetype p) {
        return AText.at(p) == u'*' && (p == 0 || free(CodeBefore(AText, p))) &&
               !IsSpaceCode(CodeAt(AText, p + 1));
      },
      [&](qsizetype e) {
        return e >= 1 && AText.at(e) == u'*' && !IsSpaceCode(CodeBefore(AText, e)) &&
               (e + 1 >= n || free(CodeAt(AText, e + 1)));
      });
}

// "\[([^\]]+)\]\(([^)\s]+)\)"
QList<TInlineMatch> FindLinks(QStringView AText) {
  const qsizetype n = AText.size();
  const QList<qsizetype> bracket = NextWhere(AText, [&](qsizetype i) { return AText.at(i) == u']'; }, false);
  const QList<qsizetype> stop = NextWhere(
      AText, [&](qsizetype i) { return AText.at(i) == u')' || IsSpaceCode(CodeAt(AText, i)); }, false);
  QList<TInlineMatch> out;
  for (qsizetype p = 0; p < n;) {
    if (AText.at(p) == u'[') {
      const qsizetype q = bracket[p + 1];
      if (q > p + 1 && q + 2 < n && AText.at(q + 1) == u'(') {
        const qsizetype r = stop[q + 2];
        if (r > q + 2 && r < n && AText.at(r) == u')') {
          out.append({p, r + 1, p + 1, q, q + 2, r});
          p = r + 1;
          continue;
        }
      }
    }
    ++p;
  }
  return out;
}

QString ReplaceFound(const QString& AText, const QList<TInlineMatch>& AMatches,
                     const std::function<QString(const TInlineMatch&)>& AReplace) {
  QString out;
  qsizetype last = 0;
  for (const TInlineMatch& match : AMatches) {
    out += QStringView(AText).mid(last, match.Start - last);
    out += AReplace(match);
    last = match.End;
  }
  out += QStringView(AText).mid(last);
  return out;
}

QString Element(const QString& AName, const QList<std::pair<QString, QString>>& AAttributes) {
  QString out = u'<' + AName;
  for (const auto& [name, value] : AAttributes)
    out += u' ' + name + QStringLiteral("=\"") + value + u'"';
  return out + u'>';
}

bool IsFence(const QString& ALine) { return TrimLeftText(ALine).startsWith(QStringLiteral("```")); }

// The cells of a table row.
QStringList SplitRow(const QString& ARow) {
  QString row = TrimText(ARow);
  row.replace(QStringLiteral("\\|"), QString(EscapedBar));
  if (row.startsWith(u'|'))
    row.remove(0, 1);
  if (row.endsWith(u'|'))
    row.chop(1);
  QStringList cells = row.split(u'|');
  for (QString& cell : cells) {
    cell.replace(EscapedBar, u'|');
    cell = TrimText(cell);
  }
  return cells;
}

// The sheet of a page; the printed page and the light screen use the
// designed colours at 10 pt, the screen follows its palette and font.
QString StyleSheet(const TAppMessagePageLook& ALook) {
  const bool dark = ALook.Dark;
  const auto pick = [dark](const QColor& AColor, const char* ALight, const char* ADark) {
    return AColor.isValid() ? AColor.name() : QString::fromLatin1(dark ? ADark : ALight);
  };
  const auto pt = [&ALook](double AFactor) {
    return QString::number(ALook.BodyPoints * AFactor, 'g', 4) + QStringLiteral("pt");
  };
  const QString accent = pick(ALook.Link, "#1a5fa8", "#5aa9f5");
  const QString border = QLatin1String(dark ? "#4a4a4a" : "#c8c8c8");
  return QStringLiteral("body{font-family:\"Segoe UI\",Arial,sans-serif;font-size:") + pt(1) +
         QStringLiteral(";color:") + pick(ALook.Text, "#202020", "#e6e6e6") + QStringLiteral(";background:") +
         pick(ALook.Back, "#ffffff", "#1f1f1f") + QStringLiteral(";margin:14px 20px;line-height:1.45}h1{font-size:") +
         pt(1.5) + QStringLiteral(";color:") + accent +
         QStringLiteral(";margin:0 0 2px 0;font-weight:600}.meta{color:") +
         QLatin1String(dark ? "#9a9a9a" : "#707070") + QStringLiteral(";font-size:") + pt(0.9) +
         QStringLiteral(";margin:0 0 14px 0}h2{font-size:") + pt(1.25) + QStringLiteral(";color:") + accent +
         QStringLiteral(";margin:18px 0 6px 0;font-weight:600}h3{font-size:") + pt(1.1) +
         QStringLiteral(";margin:14px 0 4px 0;font-weight:600}h4,h5,h6{font-size:") + pt(1) +
         QStringLiteral(";margin:12px 0 4px 0;font-weight:600}"
                        "p{margin:6px 0}ul,ol{margin:4px 0 6px 0;padding-left:24px}li{margin:2px 0}"
                        "table{border-collapse:collapse;margin:8px 0}th,td{border:1px solid ") +
         border + QStringLiteral(";padding:4px 8px;vertical-align:top}th{background:") +
         QLatin1String(dark ? "#2b3440" : "#eef3f9") +
         QStringLiteral(";text-align:left}td.num{text-align:right;white-space:nowrap}"
                        "blockquote{margin:8px 0;padding:4px 12px;border-left:4px solid #e0a800;background:") +
         QLatin1String(dark ? "#3a3320" : "#fff8e1") +
         QStringLiteral("}code{font-family:Consolas,monospace;background:") +
         QLatin1String(dark ? "#2e2e2e" : "#f2f2f2") +
         QStringLiteral(";padding:0 3px}pre{font-family:Consolas,monospace;background:") +
         QLatin1String(dark ? "#292929" : "#f6f6f6") +
         QStringLiteral(";padding:8px;white-space:pre-wrap}hr{border:none;border-top:1px solid ") +
         QLatin1String(dark ? "#4a4a4a" : "#d0d0d0") + QStringLiteral(";margin:12px 0}a{color:") + accent +
         QStringLiteral("}");
}

const QString& DesignedStyleSheet() {
  static const QString sheet = StyleSheet({});
  return sheet;
}

} // namespace

// ---------------------------------------------------------------------------
// Text routines

namespace TAppMessageText {

QString NormalizeSearchText(const QString& AText) {
  static const QString from = QStringLiteral("ąćęłńóśźżäöüéèáíúýčřšžťďňôůë");
  static const QString to = QStringLiteral("acelnoszzaoueeaiuycrsztdnoue");
  QString out = QLocale().toLower(AText);
  for (QChar& c : out) {
    const qsizetype at = from.indexOf(c);
    if (at >= 0)
      c = to.at(at);
  }
  return out;
}

QString MessageSearchText(const TAppMessage& AMessage) {
  return NormalizeSearchText(AMessage.Title + u' ' + AMessage.Category + u' ' + AMessage.Content);
}

QStringList SearchWords(const QString& AText) {
  QString text = NormalizeSearchText(AText);
  for (QChar& c : text)
    if (c == u'%' || c == u'_' || c == u'[' || c == u']')
      c = u' ';
  static const QRegularExpression separators(QStringLiteral("[ \\t\\r\\n]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

QString HtmlEscape(const QString& AText) {
  QString out = AText;
  out.replace(u'&', QStringLiteral("&amp;"));
  out.replace(u'<', QStringLiteral("&lt;"));
  out.replace(u'>', QStringLiteral("&gt;"));
  out.replace(u'"', QStringLiteral("&quot;"));
  return out;
}

bool IsSafeLink(const QString& AAddress) {
  const QString lower = QLocale().toLower(AAddress);
  return lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")) ||
         lower.startsWith(QStringLiteral("mailto:"));
}

QString InlineHtml(const QString& ALine) {
  static const QRegularExpression escapes =
      Pattern(QStringLiteral("\\\\([\\\\`*_{}\\[\\]()#+\\-.!|~])"));
  static const QRegularExpression code = Pattern(QStringLiteral("`([^`]+)`"));
  // An address ends before white space and before an escaped "<", ">" or
  // double quote, and never with a closing punctuation mark.
  static const QRegularExpression bare = Pattern(QStringLiteral(
      "(https?://(?:(?!&(?:lt|gt|quot);)[^\\s<\\x01]){2,}(?<![.,;:!?)]))"));
  static const QRegularExpression marker = Pattern(QStringLiteral("\\x01(\\d+)\\x02"));

  QStringList kept;
  const auto keep = [&kept](const QString& APiece) {
    kept.append(APiece);
    return MarkerStart + QString::number(kept.size() - 1) + MarkerEnd;
  };

  QString text = ALine;
  text.remove(MarkerStart);
  text.remove(MarkerEnd);
  text = HtmlEscape(text);
  text = ReplaceEach(text, escapes, [&](const QRegularExpressionMatch& m) { return keep(m.captured(1)); });
  text = ReplaceEach(text, code, [&](const QRegularExpressionMatch& m) {
    return keep(QStringLiteral("<code>") + m.captured(1) + QStringLiteral("</code>"));
  });
  text = ReplaceFound(text, FindLinks(text), [&](const TInlineMatch& m) {
    const QString label = text.mid(m.GroupStart, m.GroupEnd - m.GroupStart);
    const QString address = text.mid(m.SecondStart, m.SecondEnd - m.SecondStart);
    if (!IsSafeLink(address))
      return label;
    return keep(Element(QStringLiteral("a"), {{QStringLiteral("href"), address}}) + label +
                QStringLiteral("</a>"));
  });
  text = ReplaceEach(text, bare, [&](const QRegularExpressionMatch& m) {
    return keep(Element(QStringLiteral("a"), {{QStringLiteral("href"), m.captured(1)}}) +
                m.captured(1) + QStringLiteral("</a>"));
  });
  const auto wrap = [&text](const QString& ATag) {
    return [&text, ATag](const TInlineMatch& m) -> QString {
      return u'<' + ATag + u'>' + text.mid(m.GroupStart, m.GroupEnd - m.GroupStart) + QStringLiteral("</") +
             ATag + u'>';
    };
  };
  text = ReplaceFound(text, FindBold(text), wrap(QStringLiteral("strong")));
  text = ReplaceFound(text, FindItalic(text), wrap(QStringLiteral("em")));

  // Kept pieces may hold markers of their own (an escape inside code).
  std::function<QString(const QString&)> restore = [&](const QString& AText) {
    return ReplaceEach(AText, marker, [&](const QRegularExpressionMatch& m) {
      const qsizetype index = m.captured(1).toLongLong();
      return index >= 0 && index < kept.size() ? restore(kept.at(index)) : QString();
    });
  };
  return restore(text);
}

QString MarkdownToHtml(const QString& AText) { return TMessageHtmlBuilder(AText).Build(); }

QString MessagePageHtml(const QString& ATitle, const QString& AMeta, const QString& AContent) {
  const QString title = HtmlEscape(ATitle);
  QString page = QStringLiteral("<!DOCTYPE html><html><head>") +
                 Element(QStringLiteral("meta"), {{QStringLiteral("http-equiv"), QStringLiteral("X-UA-Compatible")},
                                                  {QStringLiteral("content"), QStringLiteral("IE=edge")}}) +
                 Element(QStringLiteral("meta"),
                         {{QStringLiteral("http-equiv"), QStringLiteral("Content-Type")},
                          {QStringLiteral("content"), QStringLiteral("text/html; charset=utf-8")}}) +
                 QStringLiteral("<title>") + title + QStringLiteral("</title><style>") +
                 DesignedStyleSheet() + QStringLiteral("</style></head><body>");
  if (!ATitle.isEmpty())
    page += QStringLiteral("<h1>") + title + QStringLiteral("</h1>");
  if (!AMeta.isEmpty())
    page += Element(QStringLiteral("div"), {{QStringLiteral("class"), QStringLiteral("meta")}}) +
            HtmlEscape(AMeta) + QStringLiteral("</div>");
  QString content;
  try {
    content = MarkdownToHtml(AContent);
  } catch (const std::exception&) {
    // A text the converter cannot take is still shown, as it was written.
    content = QStringLiteral("<pre>") + HtmlEscape(AContent) + QStringLiteral("</pre>\n");
  }
  return page + content + QStringLiteral("</body></html>");
}

QString PageForScreen(const QString& APage, const TAppMessagePageLook& ALook) {
  QString page = APage;
  const QString designed = QStringLiteral("<style>") + DesignedStyleSheet() + QStringLiteral("</style>");
  const qsizetype at = page.indexOf(designed);
  if (at >= 0)
    page.replace(at, designed.size(), QStringLiteral("<style>") + StyleSheet(ALook) + QStringLiteral("</style>"));
  return page;
}

} // namespace TAppMessageText

// ---------------------------------------------------------------------------
// Blocks

using TAppMessageText::HtmlEscape;
using TAppMessageText::InlineHtml;

TMessageHtmlBuilder::TMessageHtmlBuilder(const QString& AText, int ADepth) : FDepth(ADepth) {
  QString text = AText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  text.replace(u'\t', QStringLiteral("    "));
  FLines = text.split(u'\n');
  static const QRegularExpression heading = Pattern(QStringLiteral("^(#{1,6})\\s"));
  bool fenced = false;
  for (const QString& line : std::as_const(FLines)) {
    const QString trimmed = TrimText(line);
    if (trimmed.startsWith(QStringLiteral("```"))) {
      fenced = !fenced;
      continue;
    }
    if (fenced)
      continue;
    const QRegularExpressionMatch m = heading.match(trimmed);
    if (m.hasMatch())
      FTopHeading = std::min(FTopHeading, int(m.capturedLength(1)));
  }
}

QString TMessageHtmlBuilder::Build() {
  static const QRegularExpression heading = Pattern(QStringLiteral("^(#{1,6})\\s+(.*?)\\s*#*$"));
  static const QRegularExpression rule = Pattern(QStringLiteral("^(-{3,}|\\*{3,}|_{3,})$"));
  static const QRegularExpression item =
      Pattern(QStringLiteral("^(\\s*)([-*+]|\\d{1,3}[.)])\\s+(.*)$"));
  static const QRegularExpression finalBackslash = Pattern(QStringLiteral("[\\x00-\\x20]*\\\\$"));

  for (int i = 0; i < FLines.size(); ++i) {
    const QString& line = FLines.at(i);
    const QString indented = TrimRightText(line);
    const QString trimmed = TrimLeftText(indented);
    const int indent = int(indented.size() - trimmed.size());
    if (trimmed.isEmpty()) {
      CloseParagraph();
      continue;
    }
    if (IsFence(line)) {
      CloseParagraph();
      CloseLists(0);
      CodeBlock(i);
      continue;
    }
    if (const QRegularExpressionMatch m = heading.match(trimmed); m.hasMatch()) {
      CloseParagraph();
      CloseLists(0);
      const QString level = QString::number(std::min(6, int(m.capturedLength(1)) - FTopHeading + 2));
      FOut += QStringLiteral("<h") + level + u'>' + InlineHtml(m.captured(2)) + QStringLiteral("</h") +
              level + QStringLiteral(">\n");
      continue;
    }
    if (rule.match(trimmed).hasMatch()) {
      CloseParagraph();
      CloseLists(0);
      FOut += QStringLiteral("<hr>\n");
      continue;
    }
    if (trimmed.startsWith(u'|')) {
      CloseParagraph();
      CloseLists(0);
      Table(i);
      continue;
    }
    if (trimmed.startsWith(u'>') && FDepth < MaxQuoteDepth) {
      CloseParagraph();
      CloseLists(0);
      Quote(i);
      continue;
    }
    if (const QRegularExpressionMatch m = item.match(indented); m.hasMatch()) {
      CloseParagraph();
      const QString marker = m.captured(2);
      const bool bullet = marker == u"-" || marker == u"*" || marker == u"+";
      ListItem(int(m.capturedLength(1)), bullet ? QStringLiteral("ul") : QStringLiteral("ol"),
               m.captured(3));
      continue;
    }
    if (!FLists.isEmpty() && indent > 0 && FParagraph.isEmpty()) {
      FOut += u' ' + InlineHtml(trimmed);
      continue;
    }
    CloseLists(0);
    QString text = trimmed;
    const bool hardBreak = line.endsWith(QStringLiteral("  ")) || trimmed.endsWith(u'\\');
    if (trimmed.endsWith(u'\\'))
      text.remove(finalBackslash);
    FParagraph.append(text);
    FBreakAfter.append(hardBreak);
  }
  CloseParagraph();
  CloseLists(0);
  return FOut;
}

void TMessageHtmlBuilder::CloseParagraph() {
  if (FParagraph.isEmpty())
    return;
  FOut += QStringLiteral("<p>");
  for (int i = 0; i < FParagraph.size(); ++i) {
    if (i > 0)
      FOut += FBreakAfter.at(i - 1) ? QStringLiteral("<br>") : QStringLiteral(" ");
    FOut += InlineHtml(FParagraph.at(i));
  }
  FOut += QStringLiteral("</p>\n");
  FParagraph.clear();
  FBreakAfter.clear();
}

void TMessageHtmlBuilder::CloseLists(int ADepth) {
  while (FLists.size() > ADepth)
    FOut += QStringLiteral("</li></") + FLists.takeLast() + QStringLiteral(">\n");
}

void TMessageHtmlBuilder::ListItem(int AIndent, const QString& ATag, const QString& AText) {
  const int level = std::min(AIndent / 2, int(FLists.size()));
  CloseLists(level + 1);
  if (FLists.size() == level + 1 && FLists.last() != ATag)
    CloseLists(level);
  if (FLists.size() == level + 1) {
    FOut += QStringLiteral("</li>\n<li>");
  } else {
    FOut += u'<' + ATag + QStringLiteral(">\n<li>");
    FLists.append(ATag);
  }
  FOut += InlineHtml(AText);
}

void TMessageHtmlBuilder::CodeBlock(int& AIndex) {
  FOut += QStringLiteral("<pre>");
  int i = AIndex + 1;
  for (; i < FLines.size() && !IsFence(FLines.at(i)); ++i)
    FOut += HtmlEscape(FLines.at(i)) + u'\n';
  FOut += QStringLiteral("</pre>\n");
  // The closing fence is skipped with the block (the loop moves past it).
  AIndex = i < FLines.size() ? i : int(FLines.size()) - 1;
}

void TMessageHtmlBuilder::Quote(int& AIndex) {
  QStringList lines;
  int i = AIndex;
  for (; i < FLines.size(); ++i) {
    QString line = TrimLeftText(FLines.at(i));
    if (!line.startsWith(u'>'))
      break;
    line.remove(0, 1);
    if (line.startsWith(u' '))
      line.remove(0, 1);
    lines.append(line);
  }
  AIndex = i - 1;
  FOut += QStringLiteral("<blockquote>") + TMessageHtmlBuilder(lines.join(u'\n'), FDepth + 1).Build() +
          QStringLiteral("</blockquote>\n");
}

void TMessageHtmlBuilder::Table(int& AIndex) {
  static const QRegularExpression separator = Pattern(
      QStringLiteral("^\\|?\\s*:?-{3,}:?\\s*(\\|\\s*:?-{3,}:?\\s*)*\\|?$"));
  static const QRegularExpression number =
      Pattern(QStringLiteral("^[-+]?\\d[\\d\\s\\x{A0}.]*(,\\d+)?\\s*(zł|PLN|%)?$"));
  QStringList rows;
  int i = AIndex;
  for (; i < FLines.size() && TrimLeftText(FLines.at(i)).startsWith(u'|'); ++i)
    rows.append(FLines.at(i));
  AIndex = i - 1;

  QStringList header;
  QStringList alignments;
  int body = 0;
  if (rows.size() >= 2 && separator.match(TrimText(rows.at(1))).hasMatch()) {
    header = SplitRow(rows.at(0));
    for (const QString& cell : SplitRow(rows.at(1))) {
      const bool left = cell.startsWith(u':');
      const bool right = cell.endsWith(u':');
      alignments.append(left && right ? QStringLiteral("center")
                        : right       ? QStringLiteral("right")
                        : left        ? QStringLiteral("left")
                                      : QString());
    }
    body = 2;
  }
  const auto cell = [&](const QString& ATag, int AColumn, const QString& AText) {
    QList<std::pair<QString, QString>> attributes;
    if (AColumn < alignments.size() && !alignments.at(AColumn).isEmpty())
      attributes.append({QStringLiteral("style"), QStringLiteral("text-align:") + alignments.at(AColumn)});
    else if (ATag == u"td" && number.match(AText).hasMatch())
      attributes.append({QStringLiteral("class"), QStringLiteral("num")});
    return Element(ATag, attributes) + InlineHtml(AText) + QStringLiteral("</") + ATag + u'>';
  };

  FOut += QStringLiteral("<table>\n");
  if (!header.isEmpty()) {
    FOut += QStringLiteral("<thead><tr>");
    for (int c = 0; c < header.size(); ++c)
      FOut += cell(QStringLiteral("th"), c, header.at(c));
    FOut += QStringLiteral("</tr></thead>\n");
  }
  FOut += QStringLiteral("<tbody>\n");
  for (int r = body; r < rows.size(); ++r) {
    FOut += QStringLiteral("<tr>");
    const QStringList cells = SplitRow(rows.at(r));
    for (int c = 0; c < cells.size(); ++c)
      FOut += cell(QStringLiteral("td"), c, cells.at(c));
    FOut += QStringLiteral("</tr>\n");
  }
  FOut += QStringLiteral("</tbody></table>\n");
}
