/*
 * Fills and submits a yearly product report in the register through a token-bound HTTP client.
 * OpenReport and NewReport obtain the token and report id that the calls behind RequireOpenReport
 * depend on, so one of them has to succeed first. A fill reads a table, wraps the answer in a
 * TShape that raises on a missing part, and lets a body builder copy each row's old values and
 * overlay local settlement figures. The finished bodies wait as TWrite records until the reads of
 * that fill are done, then go out in order through Command. TReportRow holds members as ready JSON
 * text, which keeps copied register values and computed ones in one ordered object.
 */
#include "uBdoProductReportApi.h"

#include "uAppFormat.h"
#include "uAppText.h"
#include "uBdoHosts.h"
#include "uBdoPaging.h"
#include "uBdoReaders.h"
#include "uBdoReportApi.h"
#include "uBdoTransport.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes the length from the byte array, not from a terminator. Suits text that is plain ASCII,
// such as the numbers from MachineNumber.
std::string Latin1(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Register values copied into a table are nested only a few levels deep.
constexpr int MaxCopyDepth = 32;
// Carries no data because AppendValue does not know which read it is serving; Build catches it and
// supplies the status and operation.
struct TTooDeep {};

// The value as compact JSON by the rules of our writer (pure ASCII).
void AppendValue(std::string& out, const TBdoJson& value, int depth) {
  // Copy starts at depth 0, so values at depths 0 to 32 are written and one at depth 33 throws.
  // Scalars count too: a number inside 33 nested arrays is at depth 33 and is refused.
  if (depth > MaxCopyDepth)
    throw TTooDeep();
  switch (value.type()) {
  case TBdoJson::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
  // Signed and unsigned integers are read through separate types, so an unsigned value above the
  // signed 64-bit range keeps its digits and does not wrap to a negative number.
  case TBdoJson::value_t::number_integer: out += std::to_string(value.get<long long>()); break;
  case TBdoJson::value_t::number_unsigned: out += std::to_string(value.get<unsigned long long>()); break;
  case TBdoJson::value_t::number_float: out += Latin1(MachineNumber(value.get<double>())); break;
  case TBdoJson::value_t::string: {
    const std::string& text = value.get_ref<const std::string&>();
    // The explicit byte length keeps a string with an embedded null character whole.
    AppendJsonString(out, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    break;
  }
  case TBdoJson::value_t::array: {
    out += '[';
    bool first = true;
    for (const TBdoJson& item : value) {
      if (!first)
        out += ',';
      first = false;
      AppendValue(out, item, depth + 1);
    }
    out += ']';
    break;
  }
  case TBdoJson::value_t::object: {
    out += '{';
    bool first = true;
    // Iterates the underlying object container to get name and value pairs; the members come out
    // in that container's order.
    for (const auto& member : value.get_ref<const TBdoJson::object_t&>()) {
      if (!first)
        out += ',';
      first = false;
      AppendJsonString(out,
                       QString::fromUtf8(member.first.data(), static_cast<qsizetype>(member.first.size())));
      out += ':';
      AppendValue(out, member.second, depth + 1);
    }
    out += '}';
    break;
  }
  // Null lands here, and so does any other kind without a JSON text form, so the output stays
  // well-formed.
  default: out += "null"; break;
  }
}

// A written object: members in the order they are copied or set; setting a
// member again replaces its value and moves it to the end.
class TReportRow {
public:
  // The member of the register's object (name ignoring case), or null.
  void Copy(const TBdoJson* from, const char* name) {
    // A null source and a missing member both end as an explicit null in the output, so the
    // written object has the same members whatever the register sent.
    const TBdoJson* value = from ? JsonFind(*from, name) : nullptr;
    std::string text;
    if (value)
      AppendValue(text, *value, 0);
    else
      text = "null";
    // The member is written with the caller's spelling of the name, not the one found. The text is
    // complete before this call, so a TTooDeep from AppendValue leaves the row as it was.
    Raw(name, std::move(text));
  }
  // Skips null names, which lets the fixed three-place arrays of TSubTable51 hold two names. A
  // single string goes to the non-template overload above instead.
  template <typename Names> void Copy(const TBdoJson* from, const Names& names) {
    for (const char* name : names)
      if (name)
        Copy(from, name);
  }
  // A braced list cannot be deduced as a template parameter, hence this overload. The explicit
  // template argument in the body selects the template; without it the call would pick this
  // overload again and recurse without end.
  void Copy(const TBdoJson* from, std::initializer_list<const char*> names) {
    Copy<std::initializer_list<const char*>>(from, names);
  }
  // Takes text that must already be valid JSON, since nothing is escaped here; plain strings go
  // through Text. Names are compared exactly, case included. After copying Mass1 and Mass2,
  // setting Mass1 leaves the order Mass2, Mass1.
  void Raw(const char* name, std::string text) {
    for (auto it = FMembers.begin(); it != FMembers.end(); ++it)
      if (it->first == name) {
        // Erasing invalidates the iterator, so the loop has to stop here. One match is enough
        // because every insertion passes through this method and names stay unique.
        FMembers.erase(it);
        break;
      }
    FMembers.emplace_back(name, std::move(text));
  }
  void Bool(const char* name, bool value) { Raw(name, value ? "true" : "false"); }
  void Null(const char* name) { Raw(name, "null"); }
  void Int(const char* name, long long value) { Raw(name, std::to_string(value)); }
  void Text(const char* name, const QString& text) {
    std::string out;
    AppendJsonString(out, text);
    Raw(name, std::move(out));
  }
  // kg written in Mg with four decimals.
  void Mass(const char* name, double kg) { Raw(name, Latin1(MachineNumber(KgToMg(kg), 4))); }
  // zł with two decimals, ties to even.
  void Money(const char* name, double amount) { Raw(name, Latin1(MachineNumber(RoundMoney(amount), 2))); }
  // No unit conversion and no fixed number of decimals, unlike Mass and Money; the level columns
  // of table 5.1 use it.
  void Number(const char* name, double value) { Raw(name, Latin1(MachineNumber(value))); }

  // The opening brace is one character, so a length above 1 means a member is already there and a
  // comma is due. A row without members gives {}.
  std::string Json() const {
    std::string out = "{";
    for (const auto& [name, text] : FMembers) {
      if (out.size() > 1)
        out += ',';
      AppendJsonString(out, QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
      out += ':';
      out += text;
    }
    return out + '}';
  }
  // Converting byte by byte is right only because the text is pure ASCII. A multi-byte character
  // let in through Raw would come out as several wrong ones.
  QString Body() const {
    const std::string text = Json();
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  }

private:
  // Name and finished JSON value, in output order. A vector is used because a map would lose that
  // order; lookups are linear over a handful of members.
  std::vector<std::pair<std::string, std::string>> FMembers;
};

// Uses the same length test as Json for the comma; no rows give [], which is how an empty register
// list is written back.
std::string ArrayText(const std::vector<TReportRow>& rows) {
  std::string out = "[";
  for (const TReportRow& row : rows) {
    if (out.size() > 1)
      out += ',';
    out += row.Json();
  }
  return out + ']';
}

// The members of a row of a table: every element of the list that is an object.
std::vector<const TBdoJson*> ObjectsOf(const TBdoJson& list) {
  // The pointers refer into the list's document, so they hold only while that document lives and
  // is not changed. Elements that are not objects are dropped and therefore do not reappear in the
  // written table.
  std::vector<const TBdoJson*> out;
  for (const TBdoJson& item : list)
    if (item.is_object())
      out.push_back(&item);
  return out;
}

// Folds both sides the same way, so the order of the arguments does not matter. Serves both status
// names and company types.
bool SameAscii(const QString& a, const QString& b) { return LowerAZ(a) == LowerAZ(b); }

} // namespace

// ---------------------------------------------------------------------------
// Records

QString TBdoProductFillResult::Summary() const {
  QString text = QStringLiteral("Wypełniono wierszy: %1.").arg(FilledRows);
  // The second sentence appears only when some description was not recognised, so a full match
  // yields just the row count.
  if (!UnrecognizedRows.isEmpty())
    text += QStringLiteral(" Wiersze bez zmian (nierozpoznany rodzaj opakowań): ") +
            UnrecognizedRows.join(QStringLiteral("; ")) + QLatin1Char('.');
  return text;
}

// Accepts both list items and the header answer, so several fields have a first-choice member and
// a fallback that is read when the first gives nothing usable.
TBdoReportInfo ProductReportInfoFromJson(const TBdoJson& object) {
  TBdoReportInfo info;
  info.ReportId = NormalizeBdoId(JsonStr(object, "ReportId"));
  info.BusinessId = JsonStr(object, "ReportNumber");
  if (info.BusinessId.isEmpty())
    info.BusinessId = JsonStr(object, "BusinessId");
  bool ok = false;
  // Only the first four characters count: a period of "2023-01-01" or plain "2023" gives 2023.
  // Text that is not a number, or that gives 0, falls back to the Year member.
  info.Year = TrimText(JsonStr(object, "ReportPeriod")).left(4).toInt(&ok);
  if (!ok || info.Year == 0)
    info.Year = JsonInt(object, "Year");
  info.StatusText = JsonStr(object, "StatusName");
  // Without a code the status name is tried as one, before the comparison by displayed name below.
  QString code = JsonStr(object, "Status");
  if (code.isEmpty())
    code = info.StatusText;
  info.Status = ReportStatusFromCode(code);
  const QString name = TrimText(info.StatusText);
  // Second attempt, by our own status names. The loop condition ends it at the first match and
  // skips it when the code was understood. It relies on the enumerators from brsDraft to
  // brsCorrected being consecutive.
  for (int status = brsDraft; info.Status == brsUnknown && status <= brsCorrected; ++status)
    if (SameAscii(ReportStatusName(static_cast<TBdoReportStatus>(status)), name))
      info.Status = static_cast<TBdoReportStatus>(status);
  // Last resort: a report with an unknown status that the register says can be edited is taken as
  // in progress. A status already recognised is not touched by the edit flag.
  const TBdoJson* state = JsonObjectValue(object, "ReportInfo");
  if (info.Status == brsUnknown && state && JsonBool(*state, "CanEdit"))
    info.Status = brsInProgress;
  info.OfficeName = JsonStr(object, "PublicAdministrationUnit");
  if (info.OfficeName.isEmpty())
    info.OfficeName = JsonStr(object, "To");
  info.SubmittedAt = JsonDateTime(object, "DateOfSubmission");
  info.TypeName = JsonStr(object, "ReportType");
  return info;
}

// ---------------------------------------------------------------------------
// Reads and writes

// One read answer with what its errors need.
struct TBdoProductReportApi::TRead {
  // Owns the parsed document that TShape and the row pointers refer to, so the TRead has to
  // outlive both.
  TBdoJson Root;
  // Kept from the response so that a format error found later, while building a table, still
  // reports the status of its answer.
  int Status = 0;
  QString Operation;
};

// A prepared PUT, held back until the other reads of the fill are done. Path is a bare pointer, so
// it must point at text with static lifetime, like the constants in BdoProductReportApiPath.
struct TBdoProductReportApi::TWrite {
  const char* Path;
  QString Body;
  QString Operation;
};

namespace {

// Returns the error instead of throwing it, so callers keep a visible throw and TooDeep can hand
// the same error to Build.
EBdoApiError Unexpected(int status, const QString& operation) {
  return EBdoApiError(status,
                      QStringLiteral("%1: BDO zwróciło odpowiedź w nieoczekiwanym formacie.").arg(operation));
}

// The shape a table is rebuilt from. Writing a table back from an answer
// without its lists would wipe the company's data in the register, so a
// missing list or container raises; a present but empty list is valid.
class TShape {
public:
  // Stores a reference to the root, not a copy; the document must outlive the shape.
  TShape(const TBdoJson& root, int status, QString operation)
      : FRoot(root), FStatus(status), FOperation(std::move(operation)) {
    // The parameter has been moved from by now, so the error has to use the member FOperation; the
    // parameter would give an empty or unspecified name.
    if (!root.is_object())
      throw Unexpected(FStatus, FOperation);
  }
  const TBdoJson& Root() const { return FRoot; }
  const TBdoJson& Object(const TBdoJson& parent, const char* name) const {
    const TBdoJson* value = JsonObjectValue(parent, name);
    if (!value)
      throw Unexpected(FStatus, FOperation);
    return *value;
  }
  const TBdoJson& List(const TBdoJson& parent, const char* name) const {
    const TBdoJson* value = JsonArrayValue(parent, name);
    if (!value)
      throw Unexpected(FStatus, FOperation);
    return *value;
  }
  // A member that may be absent, but is an object when present.
  const TBdoJson* OptionalObject(const TBdoJson* parent, const char* name) const {
    // A null parent gives null, so calls can be chained: Table2Body asks for Item and then Sum
    // without checking in between. A value found with another type raises instead of passing as
    // absent.
    const TBdoJson* value = parent ? JsonFind(*parent, name) : nullptr;
    if (value && !value->is_object())
      throw Unexpected(FStatus, FOperation);
    return value;
  }
  // Returned, not thrown, for Build, which holds the shape but not the status and operation inside
  // it.
  EBdoApiError TooDeep() const { return Unexpected(FStatus, FOperation); }

private:
  const TBdoJson& FRoot;
  int FStatus;
  QString FOperation;
};

// The kind a row of tables 2, 5.1 and 7 describes; an unrecognised
// description is listed when `unrecognized` is given.
bool RowKind(const TBdoJson& row, TBdoPackagingKind& kind, QStringList* unrecognized) {
  // Callers read the kind only after a true result. A blank description returns false without
  // being listed, since it would tell the user nothing.
  const QString text = JsonStr(row, "SectionDescription");
  if (PackagingKindFromText(text, kind))
    return true;
  const QString trimmed = TrimText(text);
  if (unrecognized && !trimmed.isEmpty())
    *unrecognized << trimmed;
  return false;
}

// The line of a kind as the recovery organisation's share leaves it: all
// zeros when the organisation took the kind over.
TBdoPackagingLine OrganizationLine(const TBdoPackagingSettlement& settlement, TBdoPackagingKind kind) {
  // Tables 5.1 and 7 go through this function, while table 2 takes the settlement line directly. A
  // kind taken over by the organisation therefore still shows its masses in table 2 but has zero
  // fee and zero recycling figures.
  const TBdoPackagingLine line = PackagingSettlementLine(settlement, kind);
  if (!line.ByOrganization)
    return line;
  TBdoPackagingLine zero;
  zero.Kind = kind;
  return zero;
}

// Table 2's total: the masses of all nine kinds.
TBdoPackagingLine Table2Total(const TBdoPackagingSettlement& settlement) {
  // Adds the raw masses and rounds once at the end, so rounding errors of single lines do not
  // build up. Only the three masses table 2 shows are filled.
  TBdoPackagingLine total;
  total.Kind = bpkTotal;
  for (const TBdoPackagingLine& line : settlement.Lines) {
    total.MassYear += line.MassYear;
    total.SingleUseMass += line.SingleUseMass;
    total.ReusableMass += line.ReusableMass;
  }
  total.MassYear = RoundKg(total.MassYear);
  total.SingleUseMass = RoundKg(total.SingleUseMass);
  total.ReusableMass = RoundKg(total.ReusableMass);
  return total;
}

QString Table2Body(const TShape& shape, const TBdoPackagingSettlement& settlement,
                   TBdoProductFillResult& result) {
  // The row list is required, while the sum beside it is optional: without it Count15 and Count30
  // are written as null.
  const TBdoJson& items = shape.List(shape.Root(), "Items");
  const TBdoJson* sum = shape.OptionalObject(shape.OptionalObject(&shape.Root(), "Item"), "Sum");
  const TBdoPackagingLine total = Table2Total(settlement);
  std::vector<TReportRow> rows;
  bool anySection = false;
  for (const TBdoJson* row : ObjectsOf(items)) {
    TReportRow data;
    // Old values are copied first and then overlaid, so DangerMass and the other members this fill
    // does not compute go back unchanged. If Data is missing, all seven start as null.
    data.Copy(JsonObjectValue(*row, "Data"), {"HighestMass", "DangerClass", "ExceededMaxMass", "DangerMass",
                                              "SingleUseMass", "MultipleUseMass", "TotalMass"});
    bool section = JsonBool(*row, "SectionIs");
    TBdoPackagingKind kind;
    // An unrecognised row is still written, with its copied values, because leaving it out of the
    // body would drop it from the table.
    if (RowKind(*row, kind, &result.UnrecognizedRows)) {
      const TBdoPackagingLine line = kind == bpkTotal ? total : PackagingSettlementLine(settlement, kind);
      data.Mass("SingleUseMass", line.SingleUseMass);
      data.Mass("MultipleUseMass", line.ReusableMass);
      data.Mass("TotalMass", line.MassYear);
      // The flag can be switched on here but not off: a row the register has marked stays marked
      // even when its new mass is 0, and an unmarked one with 0.5 kg becomes marked.
      section = section || line.MassYear > 0;
      ++result.FilledRows;
    }
    TReportRow out;
    out.Raw("Data", data.Json());
    out.Copy(row, "SectionCode");
    out.Bool("SectionIs", section);
    // The table's own flag is the disjunction of its rows, unrecognised ones included, so it
    // follows from what is written and not from the flag the register sent.
    anySection = anySection || section;
    rows.push_back(std::move(out));
  }
  TReportRow body;
  body.Raw("Items", ArrayText(rows));
  body.Copy(sum, {"Count15", "Count30"});
  body.Bool("SectionIs", anySection);
  return body.Body();
}

// One sub-table of table 5.1.
struct TSubTable51 {
  // The sub-table goes by different names in the two directions: Read in the register's answer,
  // Written in the body sent back.
  const char* Read;
  const char* Written;
  std::array<const char*, 3> HeaderCopied; // unused places are null
  // Runs after the copying, so a member in both places ends with the computed value, and one it
  // leaves alone keeps the copied value. A plain function pointer suffices because the lambdas
  // capture nothing.
  void (*SetHeader)(TReportRow& row, const TBdoPackagingLine& total);
  std::array<const char*, 3> RowCopied;
  void (*SetRow)(TReportRow& row, const TBdoPackagingLine& line);
};

// The order matters beyond the output: Table51Body counts rows and lists unrecognised ones for the
// first entry only. In the second entry MassA1 and MassA2 of the header go back as read, while
// MassB1 is replaced by the recycled mass.
const TSubTable51 SubTables51[] = {
    {"GetProdSection2t511Result",
     "Put1",
     {"MassA1", "MassA2", "MassA3"},
     [](TReportRow& row, const TBdoPackagingLine& total) {
       row.Mass("MassA1", total.MassYear);
       row.Mass("MassA2", total.MassPrevious);
       row.Mass("MassA3", total.MassBasis);
     },
     {"Mass1", "Mass2", "Mass3"},
     [](TReportRow& row, const TBdoPackagingLine& line) {
       row.Mass("Mass1", line.MassYear);
       row.Mass("Mass2", line.MassPrevious);
       row.Mass("Mass3", line.MassBasis);
     }},
    {"GetProdSection2t512Result",
     "Put2",
     {"MassA1", "MassA2", "MassB1"},
     [](TReportRow& row, const TBdoPackagingLine& total) { row.Mass("MassB1", total.RecycledMass); },
     {"Mass1", "Mass2"},
     [](TReportRow& row, const TBdoPackagingLine& line) { row.Mass("Mass1", line.RecycledMass); }},
    {"GetProdSection2t513Result",
     "Put3",
     {"MassA1", "MassB1"},
     [](TReportRow& row, const TBdoPackagingLine& total) {
       // With no level to state, the header keeps the MassB1 copied from the register; writing the
       // number regardless would overwrite it with a meaningless figure.
       if (total.HasLevel)
         row.Number("MassB1", total.RequiredLevel);
     },
     {"Mass1", "Mass2"},
     [](TReportRow& row, const TBdoPackagingLine& line) {
       // Same rule per row: Mass1 keeps its copied value when the line has no level.
       if (line.HasLevel)
         row.Number("Mass1", line.RequiredLevel);
     }},
    {"GetProdSection2t514Result",
     "Put4",
     {"MassA1", "MassB1"},
     [](TReportRow& row, const TBdoPackagingLine& total) { row.Number("MassB1", total.AchievedLevel); },
     {"Mass1", "Mass2"},
     [](TReportRow& row, const TBdoPackagingLine& line) { row.Number("Mass1", line.AchievedLevel); }},
};

QString Table51Body(const TShape& shape, const TBdoPackagingSettlement& settlement,
                    TBdoProductFillResult& result) {
  TReportRow body;
  bool first = true;
  for (const TSubTable51& sub : SubTables51) {
    // A missing sub-table raises, as does a missing Headers or Items in it, even though the other
    // three could be built.
    const TBdoJson& source = shape.Object(shape.Root(), sub.Read);
    const TBdoJson& headers = shape.List(source, "Headers");
    const TBdoJson& items = shape.List(source, "Items");
    // Only the first header is used. If the list is empty or starts with something other than an
    // object, the copied members become null and the computed ones are still set.
    const TBdoJson* headerSource =
        !headers.empty() && headers.front().is_object() ? &headers.front() : nullptr;
    TReportRow header;
    header.Copy(headerSource, sub.HeaderCopied);
    header.Copy(headerSource, "SectionCode");
    header.Bool("SectionIs", true);
    header.Bool("IsBenefit", settlement.Exempt);
    // The header figures come from the settlement's own total, not from adding up the rows below,
    // so unrecognised rows do not change them.
    sub.SetHeader(header, settlement.Total);

    std::vector<TReportRow> rows;
    for (const TBdoJson* row : ObjectsOf(items)) {
      TReportRow out;
      out.Copy(row, sub.RowCopied);
      out.Copy(row, "SectionCode");
      bool section = JsonBool(*row, "SectionIs");
      TBdoPackagingKind kind;
      // The sub-tables are expected to describe the same rows, so only the first reports. With ten
      // recognised rows in each of the four, FilledRows rises by 10 and not by 40.
      if (RowKind(*row, kind, first ? &result.UnrecognizedRows : nullptr)) {
        const TBdoPackagingLine line = OrganizationLine(settlement, kind);
        sub.SetRow(out, line);
        // Tests the basis mass in all four sub-tables, also where a level is written. A kind taken
        // over by the organisation has a zero basis here, so it does not mark the row, though a
        // mark from the register stays.
        section = section || line.MassBasis > 0;
        if (first)
          ++result.FilledRows;
      }
      out.Bool("SectionIs", section);
      rows.push_back(std::move(out));
    }
    TReportRow written;
    written.Raw("Item", header.Json());
    written.Raw("Items", ArrayText(rows));
    body.Raw(sub.Written, written.Json());
    first = false;
  }
  body.Bool("IsBenefit", settlement.Exempt);
  return body.Body();
}

QString Table7Body(const TShape& shape, const TBdoPackagingSettlement& settlement,
                   TBdoProductFillResult& result) {
  // Items, Headers and Footers are all required before a row is built; any of them may be empty.
  const TBdoJson& items = shape.List(shape.Root(), "Items");
  const TBdoJson& headers = shape.List(shape.Root(), "Headers");
  const TBdoJson& footers = shape.List(shape.Root(), "Footers");
  std::vector<TReportRow> itemRows, headerRows, footerRows;
  for (const TBdoJson* row : ObjectsOf(items)) {
    TReportRow out;
    out.Copy(row, {"Fee1", "Fee2", "SectionCode"});
    TBdoPackagingKind kind;
    if (RowKind(*row, kind, &result.UnrecognizedRows)) {
      // The total row takes the settlement's total fee, other rows the fee of their kind, which is
      // 0 when the organisation took it over. Fee2 and the fees of unrecognised rows stay as
      // copied.
      out.Money("Fee1", kind == bpkTotal ? settlement.TotalFee : OrganizationLine(settlement, kind).Fee);
      ++result.FilledRows;
    }
    out.Bool("IsBenefit", settlement.Exempt);
    out.Bool("SectionIs", true);
    itemRows.push_back(std::move(out));
  }
  for (const TBdoJson* row : ObjectsOf(headers)) {
    TReportRow out;
    out.Copy(row, {"Fee1", "Fee2", "SectionCode"});
    // The total goes into Fee2 in the headers, whereas item rows carry their fee in Fee1; the
    // header's Fee1 is left as read.
    out.Money("Fee2", settlement.TotalFee);
    out.Bool("IsBenefit", settlement.Exempt);
    out.Bool("SectionIs", true);
    headerRows.push_back(std::move(out));
  }
  for (const TBdoJson* row : ObjectsOf(footers)) {
    TReportRow out;
    // Footers keep both fees and their section flag from the register; just the exemption flag is
    // set from the settlement.
    out.Copy(row, {"Fee1", "Fee2", "SectionCode", "SectionIs"});
    out.Bool("IsBenefit", settlement.Exempt);
    footerRows.push_back(std::move(out));
  }
  TReportRow body;
  body.Raw("Items", ArrayText(itemRows));
  body.Raw("Headers", ArrayText(headerRows));
  body.Raw("Footers", ArrayText(footerRows));
  return body.Body();
}

QString Table81Body(const TShape& shape, const TBdoPackagingSettlement& settlement,
                    const TBdoPackagingYear& year, TBdoProductFillResult& result) {
  const TBdoJson& items = shape.List(shape.Root(), "Items");
  // Campaign spending counts as the company's own unless it is exempt or a named organisation runs
  // the campaigns. With the organisation flag set but a name of only spaces, the name trims to
  // empty and the spending still counts as own.
  const bool own =
      !settlement.Exempt && (!year.OrganizationCampaigns || TrimText(year.Organization).isEmpty());
  const QString description = TrimText(year.CampaignDescription);
  std::vector<TReportRow> rows;
  for (const TBdoJson* row : ObjectsOf(items)) {
    TReportRow out;
    // Nothing but the section code is carried over, so funds and description from an earlier fill
    // are replaced, not merged.
    out.Copy(row, "SectionCode");
    out.Bool("IsBenefit", settlement.Exempt);
    // The minimum is written even when the spending is not the company's own; the two spending
    // columns then become 0.
    out.Money("Funds1", settlement.CampaignMinimum);
    out.Money("Funds2", own ? year.CampaignOwn : 0);
    out.Money("Funds3", own ? year.CampaignTransferred : 0);
    if (own && !description.isEmpty())
      out.Text("Desc", description);
    else
      out.Null("Desc");
    // Set outright from the local data, so unlike in tables 2, 4 and 5.1 a mark already in the
    // register can be removed.
    out.Bool("SectionIs", own);
    // Rows here are not matched by description, so each object in the list counts as filled.
    ++result.FilledRows;
    rows.push_back(std::move(out));
  }
  TReportRow body;
  body.Raw("Items", ArrayText(rows));
  return body.Body();
}

QString Table4Body(const TShape& shape, const TBdoBagSettlement& settlement, TBdoProductFillResult& result) {
  const TBdoJson& items = shape.List(shape.Root(), "Items");
  std::vector<TReportRow> rows;
  for (const TBdoJson* row : ObjectsOf(items)) {
    TReportRow out;
    out.Copy(row, {"Count15", "Count30", "CountOthers", "SectionCode"});
    bool section = JsonBool(*row, "SectionIs");
    const QString description = JsonStr(*row, "SectionDescription");
    const QString lower = PolishLower(description);
    // Points into the caller's settlement, or stays null when the description matches neither
    // group.
    const TBdoBagCounts* counts = nullptr;
    // The tests run in order, so a description containing both "nab" and "wyda" counts as
    // purchased. Matching on stems lets different endings of the Polish words through.
    if (lower.contains(QLatin1String("nab")))
      counts = &settlement.Purchased;
    else if (lower.contains(QLatin1String("wyda")) || lower.contains(QLatin1String("oferow")) ||
             lower.contains(QLatin1String("sprzeda")))
      counts = &settlement.Issued;
    if (counts) {
      out.Int("Count15", (*counts)[bbkVeryLight]);
      out.Int("Count30", (*counts)[bbkLight]);
      out.Int("CountOthers", (*counts)[bbkOther]);
      // A recognised row is marked even when all three counts are 0, where tables 2 and 5.1 ask
      // for a positive mass.
      section = true;
      ++result.FilledRows;
    } else if (!TrimText(lower).isEmpty()) {
      // Shows the description in its original case; the lowered text serves matching only. A blank
      // description is neither counted nor listed.
      result.UnrecognizedRows << TrimText(description);
    }
    out.Bool("SectionIs", section);
    rows.push_back(std::move(out));
  }
  TReportRow body;
  body.Raw("Items", ArrayText(rows));
  return body.Body();
}

// Builds a body from a read, turning a value nested beyond reason into the
// format error of that read.
template <typename F> QString Build(const TShape& shape, F&& build) {
  // Only the depth error is translated. Format errors raised by the shape itself already name
  // their operation and pass through unchanged.
  try {
    return build(shape);
  } catch (const TTooDeep&) {
    throw shape.TooDeep();
  }
}

} // namespace

// ---------------------------------------------------------------------------
// The client

TBdoProductReportApi::TBdoProductReportApi(const TBdoSettings& settings, IBdoTransportPtr transport)
    : FTransport(transport ? std::move(transport) : std::make_shared<TBdoHttpTransport>()),
      FSettings(NormalizeBdoSettings(settings)) {}

// Every path goes under the configured base, so the report token never
// travels to another host.
TBdoHttpResponse TBdoProductReportApi::Exchange(TBdoHttpMethod method, const char* path, const QString& body,
                                                bool withToken) {
  // The single place where this client talks to the transport. It does not judge the response
  // status; that is left to the callers, which check or parse the response in different ways.
  TBdoHttpRequest request;
  request.Method = method;
  request.Url = BdoProductReportApiUrl(FSettings.Environment) + QLatin1String(path);
  request.Body = body;
  if (withToken) {
    // Raised before anything is sent. The list and token calls pass withToken as false, because
    // they identify themselves by the client id and secret in the body.
    if (FToken.isEmpty())
      throw EBdoError(QStringLiteral("Otwórz sprawozdanie w BDO (token sprawozdania) przed tą operacją."));
    request.BearerToken = FToken;
  }
  return FTransport->Execute(request);
}

// For answers whose status is not needed after parsing; ReadTable keeps it for the shape checks.
TBdoJson TBdoProductReportApi::ReadJson(TBdoHttpMethod method, const char* path, const QString& body,
                                        const QString& operation, bool withToken) {
  return TBdoApi::ParseBody(Exchange(method, path, body, withToken), operation);
}

// Keeps the whole response for a moment so the status can travel with the parsed document into
// TShape.
TBdoProductReportApi::TRead TBdoProductReportApi::ReadTable(const char* path, const QString& operation) {
  const TBdoHttpResponse response = Exchange(bhmGet, path, {}, true);
  return TRead{TBdoApi::ParseBody(response, operation), response.StatusCode, operation};
}

// Checks the answer for errors and ignores its content, so a caller that needs the new state has
// to read it again.
void TBdoProductReportApi::Command(const TWrite& write) {
  TBdoApi::CheckResponse(Exchange(bhmPut, write.Path, write.Body, true), write.Operation);
}

// Both parts are needed. After a NewReport that got its token but could not determine the id, the
// token is set and the id empty, and the other operations stay blocked.
void TBdoProductReportApi::RequireOpenReport() const {
  if (FToken.isEmpty() || FReportId.isEmpty())
    throw EBdoError(QStringLiteral("Otwórz albo utwórz sprawozdanie w BDO."));
}

TBdoList<TBdoReportInfo> TBdoProductReportApi::Reports(int year) {
  // Needs both credentials, since they go in the body of each page request; the settings check
  // supplies the message.
  if (FSettings.ClientId.isEmpty() || FSettings.ClientSecret.isEmpty())
    throw EBdoError(ValidateBdoSettings(FSettings));
  const QString operation = QStringLiteral("Pobieranie sprawozdań z BDO");
  // Collects raw JSON items and converts them after the last page. The callback fills one page's
  // items and returns the outcome that guides the collection.
  const TBdoList<TBdoJson> pages = CollectBdoPages<TBdoJson>(
      {operation, BdoProductReportApiUrl(FSettings.Environment), BdoReportMaxPages},
      [&](int page, QList<TBdoJson>& items) {
        TBdoJsonObject body;
        body.AddString("ClientId", FSettings.ClientId);
        body.AddString("ClientSecret", FSettings.ClientSecret);
        // The year is left out for 0 or less, which asks for the reports of all years.
        if (year > 0)
          body.AddInt("Year", year);
        body.AddObject("PaginationParameters", JsonPagination(page));
        const TBdoJson answer =
            ReadJson(bhmPost, BdoProductReportApiPath::ReportList, JsonText(body), operation, false);
        // The register has been seen to say "HasNextPage" either beside the
        // list or above it.
        return ReadPageItems(
            JsonObjectValue(answer, "PaginatedProductReportsItems"), items,
            [](const TBdoJson& item) { return item; }, [](const TBdoJson&) { return true; }, &answer);
      },
      BdoJsonRowId("ReportId"));
  TBdoList<TBdoReportInfo> out;
  // The result is a new list, so how the collection ended must be taken over apart from the items;
  // CompleteReports relies on the malformed mark being here.
  out.EndAs(pages);
  for (const TBdoJson& item : pages.Items)
    out.Items << ProductReportInfoFromJson(item);
  return out;
}

// The new report is told from the others by the lists before and after; a
// list that is no list cannot tell it.
QList<TBdoReportInfo> TBdoProductReportApi::CompleteReports(int year) {
  const TBdoList<TBdoReportInfo> reports = Reports(year);
  // Status 0, because the fault belongs to the list as collected and no single answer is at hand.
  if (reports.Malformed)
    throw EBdoApiError(0, reports.MalformedText);
  return reports.Items;
}

void TBdoProductReportApi::OpenReport(const QString& reportId) {
  // Normalised before use, so the id kept in FReportId has the same form as the ids that
  // ProductReportInfoFromJson returns.
  const QString id = NormalizeBdoId(reportId);
  if (id.isEmpty())
    throw EBdoError(QStringLiteral("Wybierz sprawozdanie z listy sprawozdań BDO."));
  const QString operation = QStringLiteral("Otwarcie sprawozdania w BDO");
  TBdoJsonObject body;
  body.AddString("ClientId", FSettings.ClientId);
  body.AddString("ClientSecret", FSettings.ClientSecret);
  body.AddString("ReportId", id);
  const TBdoJson answer =
      ReadJson(bhmPost, BdoProductReportApiPath::ExistingReportToken, JsonText(body), operation, false);
  // Up to this point a failed request leaves the previously open report usable. The old token goes
  // before the new one is extracted, so if extraction raises, RequireOpenReport fails instead of
  // working on the old report.
  FToken.clear();
  FToken = ReportAccessToken(answer, operation);
  // Set last, once the token that belongs to it is in place.
  FReportId = id;
}

QString TBdoProductReportApi::NewReport(int year, const QString& officeId, const QString& email,
                                        const QString& phone, const QStringList& companyTypes) {
  const QString office = NormalizeBdoId(officeId);
  if (office.isEmpty())
    throw EBdoError(QStringLiteral("Wybierz urząd marszałkowski - adresata sprawozdania."));
  if (FSettings.BdoCompanyId.isEmpty())
    throw EBdoError(QStringLiteral("Brak identyfikatora firmy w BDO - pobierz miejsca prowadzenia "
                                   "działalności w ustawieniach BDO."));
  if (companyTypes.isEmpty())
    throw EBdoError(QStringLiteral("Wybierz rodzaj działalności w sprawozdaniu (np. wprowadzający produkty "
                                   "w opakowaniach)."));
  // Must come before the creation request: the token answer is not used for an id, so the new
  // report is found by comparing this list with a later one. If the list cannot be read, nothing
  // is created.
  const QList<TBdoReportInfo> before = CompleteReports(year);

  const QString operation = QStringLiteral("Utworzenie sprawozdania w BDO");
  TBdoJsonObject body;
  body.AddString("ClientId", FSettings.ClientId);
  body.AddString("ClientSecret", FSettings.ClientSecret);
  body.AddInt("Year", year);
  body.AddString("PublicAdministrationUnitId", office);
  body.AddString("CompanyId", FSettings.BdoCompanyId);
  JsonAddText(body, "BusinessEmail", TrimText(email));
  JsonAddText(body, "BusinessPhone", TrimText(phone));
  TBdoJsonArray types;
  for (const QString& type : companyTypes)
    types.AddString(type);
  body.AddArray("CompanyTypes", types);
  const TBdoJson answer =
      ReadJson(bhmPost, BdoProductReportApiPath::NewReportToken, JsonText(body), operation, false);
  FToken.clear();
  FToken = ReportAccessToken(answer, operation);
  // Cleared before the second listing. If that raises, the report already exists in the register,
  // but the client does not pair its token with the id of a report opened earlier.
  FReportId.clear();
  // Lists the same year as before the creation, so the two lists can be compared. With A before
  // and A and B after, the new id is B.
  FReportId = NewReportId(before, CompleteReports(year), operation);
  return FReportId;
}

TBdoReportInfo TBdoProductReportApi::Header() {
  RequireOpenReport();
  const QString operation = QStringLiteral("Pobieranie nagłówka sprawozdania");
  const TBdoJson answer = ReadJson(bhmGet, BdoProductReportApiPath::Header, {}, operation, true);
  TBdoReportInfo info = ProductReportInfoFromJson(BdoRecordAnswer(answer, operation));
  info.ReportId = BdoReadId(info.ReportId, FReportId, operation);
  return info;
}

namespace {

// Blank types are skipped, so they are not sent back when CompanyTypeWrite rebuilds the list. A
// missing list raises; an empty one gives no types.
QStringList CompanyTypesOf(const TShape& shape) {
  QStringList types;
  for (const TBdoJson* item : ObjectsOf(shape.List(shape.Root(), "ProdSection1t2DtoList"))) {
    const QString type = TrimText(JsonStr(*item, "CompanyType"));
    if (!type.isEmpty())
      types << type;
  }
  return types;
}

} // namespace

QStringList TBdoProductReportApi::CompanyTypes() {
  RequireOpenReport();
  // The local read owns the document during the extraction; the returned strings are independent
  // of it.
  const TRead read =
      ReadTable(BdoProductReportApiPath::Section1, QStringLiteral("Pobieranie działu I sprawozdania"));
  return CompanyTypesOf(TShape(read.Root, read.Status, read.Operation));
}

QList<TBdoProductReportApi::TWrite> TBdoProductReportApi::CompanyTypeWrite(const QString& companyType) {
  QStringList types = CompanyTypes();
  for (const QString& type : types)
    if (SameAscii(type, companyType))
      return {};
  // The body carries the types already declared together with the new one: with X in the register
  // and Y asked for, it lists X and then Y. Sending Y alone would lose X.
  types << companyType;
  TBdoJsonArray items;
  for (const QString& type : types) {
    TBdoJsonObject item;
    item.AddString("CompanyType", type);
    items.AddObject(item);
  }
  TBdoJsonObject body;
  body.AddArray("Items", items);
  return {TWrite{BdoProductReportApiPath::Section1CompanyTypes, JsonText(body),
                 QStringLiteral("Zapis rodzaju podmiotu (dział I)")}};
}

void TBdoProductReportApi::EnsureCompanyType(const QString& companyType) {
  // Runs at most once, and not at all when the type is already declared.
  for (const TWrite& write : CompanyTypeWrite(companyType))
    Command(write);
}

// Every table is read and checked before the first write, so an answer the
// fill cannot use leaves the whole report as it was.
TBdoProductFillResult TBdoProductReportApi::FillPackaging(const TBdoPackagingSettlement& settlement,
                                                          const TBdoPackagingYear& year) {
  RequireOpenReport();
  // Checked before the first exchange, so an empty settlement does not overwrite the report with
  // zeros.
  if (!PackagingSettlementHasData(settlement))
    throw EBdoError(QStringLiteral("Brak opakowań w ewidencji za %1 r. i rok poprzedni - uzupełnij ewidencję "
                                   "opakowań.")
                        .arg(settlement.Year));
  TBdoProductFillResult result;
  QList<TWrite> writes = CompanyTypeWrite(QString::fromUtf16(BdoCompanyTypePackaging));
  // Reads a table and builds its body at once but just queues the write. The body is an
  // independent string, so the document can go when the lambda returns. Reading and writing use
  // the same path.
  const auto table = [&](const char* path, const char16_t* number, auto build) {
    const QString name = QString::fromUtf16(number);
    const TRead read = ReadTable(path, QStringLiteral("Pobieranie tabeli %1 sprawozdania").arg(name));
    writes << TWrite{path, Build(TShape(read.Root, read.Status, read.Operation), build),
                     QStringLiteral("Zapis tabeli %1 sprawozdania").arg(name)};
  };
  table(BdoProductReportApiPath::Table2, u"2",
        [&](const TShape& shape) { return Table2Body(shape, settlement, result); });
  table(BdoProductReportApiPath::Table51, u"5.1",
        [&](const TShape& shape) { return Table51Body(shape, settlement, result); });
  table(BdoProductReportApiPath::Table7, u"7",
        [&](const TShape& shape) { return Table7Body(shape, settlement, result); });
  table(BdoProductReportApiPath::Table81, u"8.1",
        [&](const TShape& shape) { return Table81Body(shape, settlement, year, result); });
  for (const TWrite& write : writes)
    Command(write);
  return result;
}

TBdoProductFillResult TBdoProductReportApi::FillBags(const TBdoBagSettlement& settlement) {
  RequireOpenReport();
  if (!settlement.HasData())
    throw EBdoError(
        QStringLiteral("Brak toreb w ewidencji za %1 r. - uzupełnij ewidencję toreb.").arg(settlement.Year));
  TBdoProductFillResult result;
  QList<TWrite> writes = CompanyTypeWrite(QString::fromUtf16(BdoCompanyTypeBags));
  const TRead read =
      ReadTable(BdoProductReportApiPath::Table4, QStringLiteral("Pobieranie tabeli 4 sprawozdania"));
  writes << TWrite{BdoProductReportApiPath::Table4,
                   Build(TShape(read.Root, read.Status, read.Operation),
                         [&](const TShape& shape) { return Table4Body(shape, settlement, result); }),
                   QStringLiteral("Zapis tabeli 4 sprawozdania")};
  for (const TWrite& write : writes)
    Command(write);
  return result;
}

void TBdoProductReportApi::Submit() {
  RequireOpenReport();
  TBdoJsonObject body;
  body.AddString("ReportId", FReportId);
  body.AddString("Status", ReportStatusCode(brsSubmitted));
  // Does not go through Command, because a refused submission has its own error check in place of
  // the general one.
  CheckSubmitErrors(Exchange(bhmPut, BdoProductReportApiPath::StatusCommand, JsonText(body), true),
                    QStringLiteral("Złożenie sprawozdania"));
}

QByteArray TBdoProductReportApi::Upo() {
  RequireOpenReport();
  // Uses the raw response instead of ReadJson, since the receipt can be a PDF and need not parse
  // as JSON. The response is checked first, so an error answer is not returned as a document.
  const TBdoHttpResponse response = Exchange(bhmGet, BdoProductReportApiPath::Upo, {}, true);
  TBdoApi::CheckResponse(response, QStringLiteral("Pobieranie UPO sprawozdania"));
  return TBdoApi::DocumentBytes(response.Body);
}
