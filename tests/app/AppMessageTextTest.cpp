/*
 * Checks how message text written in a Markdown subset becomes HTML, search text and a whole page.
 * MarkdownToHtml is compared with exact output for blocks, and InlineHtml with a slower renderer
 * built from regular expressions, on random lines. Further tests cover deep quotes, very long
 * lines, folding for search, the accepted link schemes, and the page with its style sheet in its
 * plain and screen forms. The expected strings include line ends, so a change in spacing counts as
 * a failure too.
 */
#include "uAppMessage.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <random>

namespace WASTRIX_TEST_UNIT {

using namespace TAppMessageText;

namespace {

// Both texts are UTF-8 bytes, and the tests decode the Markdown with fromUtf8 before rendering it.
struct TRenderCase {
  const char* Markdown;
  const char* Html;
};

// Some rules behind the cases: the first heading comes out as h2 and deeper ones keep their
// distance, up to h6, so "###" and "####" give h2 and h3. A "#" line inside a code fence does not
// count as a heading. A cell with a number gets the class "num" only if its column has no
// alignment of its own. The text of a link keeps its stars as they are. The control character case
// is split in two literals because "\x010" would be read as one escape.
const TRenderCase RenderCases[] = {
    {"", ""},
    {"&lt; a<b>&\"c'", "<p>&amp;lt; a&lt;b&gt;&amp;&quot;c'</p>\n"},
    {"\\*not\\*", "<p>*not*</p>\n"},
    {"`a*b*c`", "<p><code>a*b*c</code></p>\n"},
    {"`a\\*b` and \\`", "<p><code>a*b</code> and `</p>\n"},
    {"x\x01"
     "0\x02y",
     "<p>x0y</p>\n"},
    {"[x](https://a.pl/?a=1&b=2)", "<p><a href=\"https://a.pl/?a=1&amp;b=2\">x</a></p>\n"},
    {"[x](javascript:alert(1))", "<p>x</p>\n"},
    {"[**Tu**](HTTPS://A.pl)", "<p><a href=\"HTTPS://A.pl\">**Tu**</a></p>\n"},
    {"Zobacz https://vyx.pl/a.", "<p>Zobacz <a href=\"https://vyx.pl/a\">https://vyx.pl/a</a>.</p>\n"},
    {"(http://a.pl/x), dalej", "<p>(<a href=\"http://a.pl/x\">http://a.pl/x</a>), dalej</p>\n"},
    {"`https://x.pl`", "<p><code>https://x.pl</code></p>\n"},
    {"<https://x.pl>", "<p>&lt;<a href=\"https://x.pl\">https://x.pl</a>&gt;</p>\n"},
    {"\"https://x.pl\"", "<p>&quot;<a href=\"https://x.pl\">https://x.pl</a>&quot;</p>\n"},
    {"**bold** and *italic*", "<p><strong>bold</strong> and <em>italic</em></p>\n"},
    {"2*3*4 and snake_case_name", "<p>2*3*4 and snake_case_name</p>\n"},
    {"### A\n#### B", "<h2>A</h2>\n<h3>B</h3>\n"},
    {"# A\n###### F ##", "<h2>A</h2>\n<h6>F</h6>\n"},
    {"```\n# not\n```\n## A", "<pre># not\n</pre>\n<h2>A</h2>\n"},
    {"- A\n  - B\n- C", "<ul>\n<li>A<ul>\n<li>B</li></ul>\n</li>\n<li>C</li></ul>\n"},
    {"1. one\n- two", "<ol>\n<li>one</li></ol>\n<ul>\n<li>two</li></ul>\n"},
    {"- a\n\n- b", "<ul>\n<li>a</li>\n<li>b</li></ul>\n"},
    {"- a\n  more\ntext", "<ul>\n<li>a more</li></ul>\n<p>text</p>\n"},
    {"3) x\n4) y", "<ol>\n<li>x</li>\n<li>y</li></ol>\n"},
    {"first  \nsecond", "<p>first<br>second</p>\n"},
    {"first\r\nsecond \\\nthird", "<p>first second<br>third</p>\n"},
    {"a\n\nb", "<p>a</p>\n<p>b</p>\n"},
    {"```sql\nx <y>\n\tz", "<pre>x &lt;y&gt;\n    z\n</pre>\n"},
    {"---\n***", "<hr>\n<hr>\n"},
    {"> **a**\n>b\nc", "<blockquote><p><strong>a</strong> b</p>\n</blockquote>\n<p>c</p>\n"},
    {"| Kod | Masa |\n|:---|---:|\n| 15 01 01 | 1 234,5 |",
     "<table>\n<thead><tr><th style=\"text-align:left\">Kod</th><th style=\"text-align:right\">Masa</th>"
     "</tr></thead>\n<tbody>\n<tr><td style=\"text-align:left\">15 01 01</td>"
     "<td style=\"text-align:right\">1 234,5</td></tr>\n</tbody></table>\n"},
    {"| 1 234,50 zł |", "<table>\n<tbody>\n<tr><td class=\"num\">1 234,50 zł</td></tr>\n</tbody></table>\n"},
    {"| A | B |\n|:---:|---|\n| a \\| b | 12% | x |",
     "<table>\n<thead><tr><th style=\"text-align:center\">A</th><th>B</th></tr></thead>\n<tbody>\n"
     "<tr><td style=\"text-align:center\">a | b</td><td class=\"num\">12%</td><td>x</td></tr>\n"
     "</tbody></table>\n"},
};

// Links: a text in brackets, then the address in parentheses.
// An image mark is the same with a "!" before it; the address runs to the
// ")" that closes its "(", with its own parentheses closed inside it.
const char* const LinkPattern = R"re(!?\[([^\]]+)\]\(((?:[^()\s]|(\((?:[^()\s]|(?3))*\)))+)\))re";

// The inline marks as the patterns define them, matched by the regular
// expression engine: what the scanning renderer must give on any line.
QString ReplaceEach(const QString& AText, const QString& APattern,
                    const std::function<QString(const QRegularExpressionMatch&)>& AReplace) {
  // With Unicode properties "ą" counts as a word character and a no-break space as white space.
  // Both occur in the random lines, and the star rules depend on them.
  const QRegularExpression regex(APattern, QRegularExpression::UseUnicodePropertiesOption);
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = regex.globalMatch(AText);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    // Copies the text between two matches unchanged. Replacements go only to the output, so one
    // pass never searches what it has just inserted.
    out += QStringView(AText).mid(last, match.capturedStart() - last);
    out += AReplace(match);
    last = match.capturedEnd();
  }
  out += QStringView(AText).mid(last);
  return out;
}

// The order of the passes sets which mark wins: escapes, code, links, bare addresses, bold,
// italic. Finished pieces are stored in a list and replaced by a numbered placeholder that later
// passes cannot match, and the last step puts them back.
QString PatternInlineHtml(const QString& ALine) {
  QStringList kept;
  // The first piece becomes the character 1, "0" and the character 2, the next one the same with
  // "1".
  const auto keep = [&kept](const QString& APiece) {
    kept.append(APiece);
    return QChar(1) + QString::number(kept.size() - 1) + QChar(2);
  };
  QString text = ALine;
  // The two placeholder characters must leave the input first. Otherwise a line could hold a
  // placeholder of its own, and its number might point outside the list.
  text.remove(QChar(1));
  text.remove(QChar(2));
  // Escaping comes before any tag is inserted, or the tags would be escaped as well. The later
  // patterns therefore see "&lt;" and "&quot;" in place of the characters.
  text = HtmlEscape(text);
  // An escaped mark is put aside before anything else, so "\*" can no longer open or close italic
  // text.
  text = ReplaceEach(text, QStringLiteral("\\\\([\\\\`*_{}\\[\\]()#+\\-.!|~])"),
                     [&](const QRegularExpressionMatch& m) { return keep(m.captured(1)); });
  text = ReplaceEach(text, QStringLiteral("`([^`]+)`"), [&](const QRegularExpressionMatch& m) {
    return keep(QStringLiteral("<code>") + m.captured(1) + QStringLiteral("</code>"));
  });
  text = ReplaceEach(text, QString::fromLatin1(LinkPattern), [&](const QRegularExpressionMatch& m) {
    // A refused address leaves only the link's text, which is not put aside. Marks in it still
    // work: "[*a*](file:x)" gives an italic "a", while the text of an accepted link keeps its
    // stars.
    if (!IsSafeLink(m.captured(2)))
      return m.captured(1);
    return keep(QStringLiteral("<a href=\"") + m.captured(2) + QStringLiteral("\">") + m.captured(1) +
                QStringLiteral("</a>"));
  });
  text =
      ReplaceEach(text, QStringLiteral("(https?://(?:(?!&(?:lt|gt|quot);)[^\\s<\\x01]){2,}(?<![.,;:!?)]))"),
                  [&](const QRegularExpressionMatch& m) {
                    return keep(QStringLiteral("<a href=\"") + m.captured(1) + QStringLiteral("\">") +
                                m.captured(1) + QStringLiteral("</a>"));
                  });
  // Bold goes before italic, so a double star is not taken for two single ones. The text between
  // the marks may not begin or end with white space.
  text = ReplaceEach(text, QStringLiteral("\\*\\*(?=\\S)(.+?)(?<=\\S)\\*\\*"),
                     [](const QRegularExpressionMatch& m) {
                       return QStringLiteral("<strong>") + m.captured(1) + QStringLiteral("</strong>");
                     });
  // A star beside a word character on its outer side is plain text, which keeps "2*3*4" unchanged.
  text = ReplaceEach(text, QStringLiteral("(?<![\\w*])\\*(?=\\S)(.+?)(?<=\\S)\\*(?![\\w*])"),
                     [](const QRegularExpressionMatch& m) {
                       return QStringLiteral("<em>") + m.captured(1) + QStringLiteral("</em>");
                     });
  // A stored piece can hold placeholders itself, as code with an escaped star does, so restoring
  // works recursively. It ends because a piece can refer only to pieces stored before it.
  std::function<QString(const QString&)> restore = [&](const QString& AText) {
    return ReplaceEach(AText, QStringLiteral("\\x01(\\d+)\\x02"), [&](const QRegularExpressionMatch& m) {
      return restore(kept.at(m.captured(1).toInt()));
    });
  };
  return restore(text);
}

} // namespace

TEST(AppMessageText, InlineMarksOfRandomLinesFollowTheirPatterns) {
  // Pieces that open, close or break every mark, and letters of both kinds.
  const QStringList pieces = {
      QStringLiteral("*"),  QStringLiteral("**"),          QStringLiteral("`"),       QStringLiteral("["),
      QStringLiteral("]"),  QStringLiteral("("),           QStringLiteral(")"),       QStringLiteral("!"),
      QStringLiteral("\\"), QStringLiteral(" "),           QStringLiteral("a"),       QStringLiteral("ą"),
      QStringLiteral("_"),  QStringLiteral("https://"),    QStringLiteral("http://"), QStringLiteral("x.pl"),
      QStringLiteral("."),  QStringLiteral(","),           QStringLiteral("<"),       QStringLiteral("&"),
      QStringLiteral("\""), QStringLiteral("javascript:"), QStringLiteral("\u00a0"),  QStringLiteral("😀"),
      QStringLiteral("]("), QStringLiteral("\x01"),        QStringLiteral("#"),       QStringLiteral("1")};
  // Every run draws new lines. The failure message prints the seed, and putting that number here
  // repeats the same sequence.
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  for (int n = 0; n < 4000; ++n) {
    QString line;
    // A line has 0 to 23 pieces, so the empty line is tried too.
    const int length = int(random() % 24);
    for (int i = 0; i < length; ++i)
      line += pieces.at(int(random() % pieces.size()));
    ASSERT_EQ(InlineHtml(line), PatternInlineHtml(line)) << "seed " << seed << ": " << line.toStdString();
  }
}

// Addresses with parentheses, image marks and quotes inside quotes.
TEST(AppMessageText, LinksImagesAndNestedQuotes) {
  struct TCase {
    const char* Markdown;
    const char* Html;
  };
  const TCase cases[] = {
      {"[Skrypt](javascript:alert(1))", "<p>Skrypt</p>\n"},
      {"[Wiki](https://pl.wikipedia.org/wiki/Odpad_(prawo)) dalej",
       "<p><a href=\"https://pl.wikipedia.org/wiki/Odpad_(prawo)\">Wiki</a> dalej</p>\n"},
      {"([a](https://x.pl/(b)(c)))", "<p>(<a href=\"https://x.pl/(b)(c)\">a</a>)</p>\n"},
      {"[a](https://x.pl/((b)c)", "<p>[a](<a href=\"https://x.pl/((b)c\">https://x.pl/((b)c</a>)</p>\n"},
      {"[a](https://x.pl/(b c)", "<p>[a](<a href=\"https://x.pl/(b\">https://x.pl/(b</a> c)</p>\n"},
      {"[a]()", "<p>[a]()</p>\n"},
      {"![obrazek](https://x.pl/i.png)", "<p><a href=\"https://x.pl/i.png\">obrazek</a></p>\n"},
      {"Zobacz ![plan](http://x.pl/p(1).png).", "<p>Zobacz <a href=\"http://x.pl/p(1).png\">plan</a>.</p>\n"},
      {"![obrazek](javascript:alert(1))", "<p>obrazek</p>\n"},
      {"![*gwiazda*](file:///etc/passwd)", "<p><em>gwiazda</em></p>\n"},
      {"!![a](https://x.pl)", "<p>!<a href=\"https://x.pl\">a</a></p>\n"},
      {"\\![a](https://x.pl)", "<p>!<a href=\"https://x.pl\">a</a></p>\n"},
      {"![](https://x.pl)", "<p>![](<a href=\"https://x.pl\">https://x.pl</a>)</p>\n"},
      {"<img src=\"https://x.pl/i.png\">",
       "<p>&lt;img src=&quot;<a href=\"https://x.pl/i.png\">https://x.pl/i.png</a>&quot;&gt;</p>\n"},
      {"> a\n>> b\n> > c\n>>> d\n> e",
       "<blockquote><p>a</p>\n<blockquote><p>b c</p>\n<blockquote><p>d</p>\n</blockquote>\n</blockquote>\n"
       "<p>e</p>\n</blockquote>\n"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MarkdownToHtml(QString::fromUtf8(c.Markdown)).toStdString(), c.Html) << c.Markdown;

  // On the page each level stands one step further in than the one around it.
  QTextDocument page;
  page.setHtml(MessagePageHtml({}, {}, QStringLiteral("tekst\n> jeden\n>> dwa\n>>> trzy\n>> dwa\n> jeden")));
  // The margins are stored by the text of the block. "jeden" and "dwa" occur twice, and the later
  // block overwrites the earlier one.
  QMap<QString, qreal> margins;
  for (QTextBlock block = page.begin(); block.isValid(); block = block.next())
    margins.insert(block.text(), block.blockFormat().leftMargin());
  // The first level has the same margin as ordinary text. Only a quote inside a quote moves in, by
  // an equal step each time.
  EXPECT_EQ(margins.value(QStringLiteral("jeden")), margins.value(QStringLiteral("tekst")));
  EXPECT_GT(margins.value(QStringLiteral("dwa")), margins.value(QStringLiteral("jeden")));
  EXPECT_EQ(margins.value(QStringLiteral("trzy")) - margins.value(QStringLiteral("dwa")),
            margins.value(QStringLiteral("dwa")) - margins.value(QStringLiteral("jeden")));
}

TEST(AppMessageText, RendersTheMarkdownSubsetExactly) {
  for (const TRenderCase& c : RenderCases)
    EXPECT_EQ(MarkdownToHtml(QString::fromUtf8(c.Markdown)).toStdString(), c.Html) << c.Markdown;
}

TEST(AppMessageText, QuotesNestSoDeepAndDeeperMarksAreText) {
  // Taken from the builder, so the expected output follows the limit when it changes.
  const int depth = TMessageHtmlBuilder::MaxQuoteDepth;
  // With two marks more than the limit, those two come out as text in the innermost quote, escaped
  // as "&gt;&gt;".
  EXPECT_EQ(MarkdownToHtml(QString(depth + 2, u'>') + QStringLiteral(" x")),
            QStringLiteral("<blockquote>").repeated(depth) + QStringLiteral("<p>&gt;&gt; x</p>\n") +
                QStringLiteral("</blockquote>\n").repeated(depth));
  // However many marks a line has, the nesting stops at the limit and the other 10000 - depth
  // marks are kept as text.
  const QString deep = MarkdownToHtml(QString(10000, u'>') + QStringLiteral("x"));
  EXPECT_EQ(deep.count(QStringLiteral("<blockquote>")), depth);
  EXPECT_TRUE(deep.contains(QStringLiteral("&gt;").repeated(10000 - depth) + u'x'));
}

TEST(AppMessageText, InlineMarksOfLongLinesComeOutWhole) {
  struct TCase {
    QString Line;
    QString Html;
  };
  const QString repeatedBold = QStringLiteral("**a** ").repeated(40000);
  // In the first two cases each later mark follows a space and so cannot close the one before it:
  // every opener stays text. A renderer that searched to the end of the line for each of the 50000
  // openers would go over 200000 characters again and again. In the mixed cases the bold before
  // "b" runs on to the stars after "c", because those between them follow a space, and a link's
  // text starts at the first open bracket, giving "a [b".
  const TCase cases[] = {
      {QStringLiteral("**a ").repeated(50000), QStringLiteral("**a ").repeated(50000)},
      {QStringLiteral("*a ").repeated(60000), QStringLiteral("*a ").repeated(60000)},
      {QString(100000, u'[') + QStringLiteral("](x"), QString(100000, u'[') + QStringLiteral("](x")},
      {QString(100000, u'[') + QStringLiteral("]x)"), QString(100000, u'[') + QStringLiteral("]x)")},
      {repeatedBold, QStringLiteral("<strong>a</strong> ").repeated(40000)},
      {QStringLiteral("**a *b* c** *d **e** f*"),
       QStringLiteral("<strong>a <em>b</em> c</strong> <em>d <strong>e</strong> f</em>")},
      {QStringLiteral("** a** **b ** **c**d ***e***"),
       QStringLiteral("<em>* a*</em> <strong>b <em>* **c</strong>d <strong>*e</strong></em>")},
      {QStringLiteral("*a*b *c* _*d*_ *ą*"), QStringLiteral("<em>a*b *c</em> _*d*_ <em>ą</em>")},
      {QStringLiteral("[a [b](https://x.pl) [c] (d) [e](f g)"),
       QStringLiteral("<a href=\"https://x.pl\">a [b</a> [c] (d) [e](f g)")},
  };
  // Only the first 40 characters are printed on a failure, as some lines run to hundreds of
  // thousands.
  for (const TCase& c : cases)
    EXPECT_EQ(InlineHtml(c.Line), c.Html) << c.Line.left(40).toStdString();
}

TEST(AppMessageText, FoldsTextForSearching) {
  // The letter "ł" has no Unicode decomposition, so removing accents alone would leave it in
  // place; it has to become "l" separately.
  EXPECT_EQ(NormalizeSearchText(QStringLiteral("Zażółć GĘŚLĄ jaźń")), QStringLiteral("zazolc gesla jazn"));
  EXPECT_EQ(NormalizeSearchText(QStringLiteral("ÄÖÜÉÈÁÍÚÝČŘŠŽŤĎŇÔŮË")),
            QStringLiteral("aoueeaiuycrsztdnoue"));
  // Everything but letters and digits separates words: "50%" gives "50" and "[x]_y" gives "x" and
  // "y". The characters with a special meaning in LIKE therefore never get into a search word.
  EXPECT_EQ(SearchWords(QStringLiteral(" Zakład  50%\t[x]_y\r\n")),
            (QStringList{QStringLiteral("zaklad"), QStringLiteral("50"), QStringLiteral("x"),
                         QStringLiteral("y")}));
  EXPECT_TRUE(SearchWords(QStringLiteral(" % ")).isEmpty());
  TAppMessage message;
  message.Title = QStringLiteral("Łódź");
  message.Category = QStringLiteral("Porady");
  message.Content = QStringLiteral("Treść");
  // The same folding is applied to the stored text and to the query, so "Łódź" is found by "lodz".
  // The three fields are joined by single spaces.
  EXPECT_EQ(MessageSearchText(message), QStringLiteral("lodz porady tresc"));
}

TEST(AppMessageText, EscapesAndChecksLinks) {
  // The apostrophe is left as it is, so escaped text fits only in attributes written with double
  // quotes.
  EXPECT_EQ(HtmlEscape(QStringLiteral("<a href=\"x\">&'")),
            QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;'"));
  for (const char* safe : {"http://a", "HTTPS://A", "mailto:x@y.pl"})
    EXPECT_TRUE(IsSafeLink(QString::fromLatin1(safe))) << safe;
  // The address is not trimmed before the check: a leading space is enough to have it refused.
  for (const char* unsafe : {"javascript:x", "file:///etc/passwd", "ftp://a", " https://a"})
    EXPECT_FALSE(IsSafeLink(QString::fromLatin1(unsafe))) << unsafe;
}

TEST(AppMessageText, BuildsTheWholePage) {
  // Title and the line below it are plain text and get escaped, while the third argument is
  // Markdown and gets rendered.
  const QString page = MessagePageHtml(QStringLiteral("A & B"), QStringLiteral("01.02.2026  ·  Porady"),
                                       QStringLiteral("*x*"));
  EXPECT_TRUE(page.startsWith(
      QStringLiteral("<!DOCTYPE html><html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                     "<title>A &amp; B</title><style>body{")));
  EXPECT_TRUE(page.endsWith(
      QStringLiteral("</style></head><body><h1>A &amp; B</h1><div class=\"meta\">01.02.2026  ·  Porady</div>"
                     "<p><em>x</em></p>\n</body></html>")));
  EXPECT_FALSE(page.contains(u'\n' + QStringLiteral("<style")));

  // The designed sheet, whole.
  EXPECT_TRUE(page.contains(QStringLiteral(
      "<style>body{font-family:\"Segoe UI\",Arial,sans-serif;font-size:10pt;color:#202020;"
      "background:#ffffff;margin:14px 20px;line-height:1.45}"
      "h1{font-size:15pt;color:#1a5fa8;margin:0 0 2px 0;font-weight:600}"
      ".meta{color:#707070;font-size:9pt;margin:0 0 14px 0}"
      "h2{font-size:12.5pt;color:#1a5fa8;margin:18px 0 6px 0;font-weight:600}"
      "h3{font-size:11pt;margin:14px 0 4px 0;font-weight:600}"
      "h4,h5,h6{font-size:10pt;margin:12px 0 4px 0;font-weight:600}"
      "p{margin:6px 0}ul,ol{margin:4px 0 6px 0;padding-left:24px}li{margin:2px 0}"
      "table{border-collapse:collapse;margin:8px 0}"
      "th,td{border:1px solid #c8c8c8;padding:4px 8px;vertical-align:top}"
      "th{background:#eef3f9;text-align:left}td.num{text-align:right;white-space:nowrap}"
      "blockquote{margin:8px 0;padding:4px 12px;border-left:4px solid #e0a800;background:#fff8e1}"
      "blockquote blockquote{margin-left:16px}"
      "code{font-family:Consolas,monospace;background:#f2f2f2;padding:0 3px}"
      "pre{font-family:Consolas,monospace;background:#f6f6f6;padding:8px;white-space:pre-wrap}"
      "hr{border:none;border-top:1px solid #d0d0d0;margin:12px 0}a{color:#1a5fa8}</style>")));

  // On the screen: sizes from the body's, colours of the dark look.
  TAppMessagePageLook look;
  // Sizes in the sheet are scaled from a body of 10 points, here by 1.2: 15 becomes 18, 12.5
  // becomes 15, 11 becomes 13.2 and 9 becomes 10.8.
  look.BodyPoints = 12;
  look.Dark = true;
  // Takes the place of the white background and is written in the sheet as "#1f1f1f".
  look.Back = QColor(0x1F, 0x1F, 0x1F);
  const QString screen = PageForScreen(page, look);
  for (const char* part : {"font-size:12pt;color:#e6e6e6;background:#1f1f1f;",
                           "h1{font-size:18pt;color:#5aa9f5;", ".meta{color:#9a9a9a;font-size:10.8pt;",
                           "h2{font-size:15pt;", "h3{font-size:13.2pt;", "<h1>A &amp; B</h1>"})
    EXPECT_TRUE(screen.contains(QLatin1String(part))) << part;
  EXPECT_FALSE(screen.contains(u"#ffffff"));
  // The default look changes nothing, so the finished page comes back as it was.
  EXPECT_EQ(PageForScreen(page, {}), page);

  // Without a title and a line below it their elements are left out entirely, not written empty.
  const QString empty = MessagePageHtml({}, {}, {});
  EXPECT_FALSE(empty.contains(QStringLiteral("<h1>")));
  EXPECT_FALSE(empty.contains(QStringLiteral("class=\"meta\"")));
  EXPECT_TRUE(empty.endsWith(QStringLiteral("</style></head><body></body></html>")));
}

} // namespace WASTRIX_TEST_UNIT
