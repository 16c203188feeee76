// Every reader of the register client over every answer the contract allows:
// for each route a client call reads, a well-formed answer generated from the
// route's answer schema, then each change the contract allows (each nullable
// member null, each left out, each array empty, the pages' "Items" and
// "HasNextPage" in each pair of states), then answers of no shape it allows.
// Each ends in normal work, with what the answer left out not known (empty,
// never some other value as if the register had sent it), or in a refusal in
// the operation's words; never in a crash, another exception, a list said
// complete that is not, or a record read by its id under another id.

#include "BdoServerFixture.h"

#include "uAppFormat.h"
#include "uBdoMunicipalApi.h"
#include "uBdoPaths.h"
#include "uFakeBdoVariants.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace WASTRIX_TEST_UNIT {

namespace {

using TFields = std::map<std::string, QString>;

// A record as fields of text; a value not known is empty (0, false and a null
// time included, as a record cannot tell them from not known).
class TRecord {
public:
  // The prefix goes before each name stored through this record. With "card." the field KeoId
  // becomes card.KeoId, which is the spelling the probes use in IdField and Derived, so the two
  // have to change together.
  explicit TRecord(std::string prefix = {}) : FPrefix(std::move(prefix)) {}
  TRecord& Text(const char* name, const QString& value) {
    FFields[FPrefix + name] = value;
    return *this;
  }
  // Integers and plain enums passed as Number convert to double and land in this overload, not in
  // the one for optional values. An enumerator of value 0 therefore reads as not known, like a
  // mass of 0.
  TRecord& Number(const char* name, double value) {
    return Text(name, value == 0 ? QString() : MachineNumber(value));
  }
  // A value not carried is empty; so is 0, as above.
  TRecord& Number(const char* name, const std::optional<double>& value) {
    return value ? Number(name, *value) : Text(name, QString());
  }
  // False is stored as empty, so a variant that turns a flag off passes as not known, while one
  // that turns on a flag the well-formed answer had off is reported.
  TRecord& Flag(const char* name, bool value) { return Text(name, value ? QStringLiteral("1") : QString()); }
  TRecord& Time(const char* name, const QDateTime& value) {
    return Text(name, value.isValid() ? value.toString(Qt::ISODateWithMs) : QString());
  }
  // A set of flags, each read from a member of its own, one field each.
  template <typename E> TRecord& Set(const char* name, TBdoSet<E> value, int count) {
    // The loop asks for the values 0 to count - 1 and callers pass their last enumerator plus one,
    // for example btkOther + 1. An enumerator added behind that one would go uncompared until the
    // caller's count changes.
    for (int i = 0; i < count; ++i)
      FFields[FPrefix + name + "." + std::to_string(i)] =
          value.Contains(static_cast<E>(i)) ? QStringLiteral("1") : QString();
    return *this;
  }
  TRecord& Add(const TFields& fields) {
    for (const auto& [name, value] : fields)
      FFields[FPrefix + name] = value;
    return *this;
  }
  const TFields& Fields() const { return FFields; }

private:
  std::string FPrefix;
  TFields FFields;
};

// A template, because the transfer cards and the record cards are separate types that share these
// member names. TransferCard and RecordCard both end with it, so the four kinds of card pass
// through here.
template <typename TCard> void Descriptions(TRecord& r, const TCard& card) {
  r.Flag("WasteCodeExtended", card.WasteCodeExtended)
      .Text("WasteCodeExtendedDescription", card.WasteCodeExtendedDescription)
      .Flag("HazardousWasteReclassification", card.HazardousWasteReclassification)
      .Text("HazardousWasteReclassificationDescription", card.HazardousWasteReclassificationDescription);
}

// Fields that KPO and KPOK cards have in common. A member the client fills but that is absent from
// this chain is compared by no test here, so a new member of the card types has to be added by
// hand.
template <typename TCard> void TransferCard(TRecord& r, const TCard& card) {
  r.Number("Year", card.Year)
      .Text("CardNumber", card.CardNumber)
      .Number("Status", card.Status)
      .Text("StatusText", card.StatusText)
      .Text("SenderCompanyId", card.SenderCompanyId)
      .Text("SenderEupId", card.SenderEupId)
      .Text("SenderName", card.SenderName)
      .Text("CarrierCompanyId", card.CarrierCompanyId)
      .Text("ReceiverCompanyId", card.ReceiverCompanyId)
      .Text("ReceiverEupId", card.ReceiverEupId)
      .Text("ReceiverName", card.ReceiverName)
      .Number("WasteCodeId", card.WasteCodeId)
      .Text("WasteCode", card.WasteCode)
      .Text("WasteCodeDescription", card.WasteCodeDescription)
      .Number("WasteMass", card.WasteMass)
      .Number("CorrectedWasteMass", card.CorrectedWasteMass)
      .Time("PlannedTransportTime", card.PlannedTransportTime)
      .Time("RealTransportTime", card.RealTransportTime)
      .Time("ReceiveConfirmationTime", card.ReceiveConfirmationTime)
      .Time("LastModifiedAt", card.LastModifiedAt)
      .Text("VehicleRegNumber", card.VehicleRegNumber)
      .Set("TransportKinds", card.TransportKinds, btkOther + 1)
      .Text("OtherTransportDescription", card.OtherTransportDescription)
      .Text("AdditionalInfo", card.AdditionalInfo)
      .Text("Remarks", card.Remarks);
  Descriptions(r, card);
}

// Turns a typed record into the field map that the checks compare. The overloads stand above the
// templates that call them, so ordinary name lookup finds them there.
TFields Of(const TBdoKpo& kpo) {
  TRecord r;
  r.Text("KpoId", kpo.KpoId);
  TransferCard(r, kpo);
  r.Number("WasteProcessId", kpo.WasteProcessId)
      .Text("CertificateNumberAndBoxNumbers", kpo.CertificateNumberAndBoxNumbers)
      .Flag("IsWasteGenerating", kpo.IsWasteGenerating)
      .Text("WasteGeneratedTerytPk", kpo.WasteGeneratedTerytPk)
      .Text("WasteGeneratingAdditionalInfo", kpo.WasteGeneratingAdditionalInfo);
  return r.Fields();
}

TFields Of(const TBdoKpok& kpok) {
  TRecord r;
  r.Text("KpokId", kpok.KpokId).Text("Subtype", KpokSubtypeCode(kpok.Subtype));
  TransferCard(r, kpok);
  r.Text("CommuneId", kpok.CommuneId)
      .Text("CommuneArea", kpok.CommuneArea)
      .Time("ReceiptEndingTime", kpok.ReceiptEndingTime);
  return r.Fields();
}

// What record cards of both kinds read alike.
template <typename TCard> void RecordCard(TRecord& r, const TCard& card) {
  r.Number("Year", card.Year)
      .Text("CardNumber", card.CardNumber)
      .Number("WasteCodeId", card.WasteCodeId)
      .Text("WasteCode", card.WasteCode)
      .Flag("CanBeDeleted", card.CanBeDeleted);
  Descriptions(r, card);
}

TFields Of(const TBdoKeo& keo) {
  TRecord r;
  r.Text("KeoId", keo.KeoId)
      .Set("Activities", keo.Activities, bkeNeutralization + 1)
      .Number("WasteMass", keo.WasteMass)
      .Text("InstallationName", keo.InstallationName);
  RecordCard(r, keo);
  return r.Fields();
}

TFields Of(const TBdoKeok& keok) {
  TRecord r;
  r.Text("KeokId", keok.KeokId)
      .Set("Activities", keok.Activities, bkkNeutralization + 1)
      .Number("InitialWasteMass", keok.InitialWasteMass)
      .Text("WasteCodeDescription", keok.WasteCodeDescription)
      .Text("CommuneId", keok.CommuneId)
      .Text("CommuneName", keok.CommuneName)
      .Flag("CanBeEdited", keok.CanBeEdited);
  RecordCard(r, keok);
  return r.Fields();
}

template <typename TCard> TFields Of(const TBdoCardRead<TCard>& read) {
  TRecord r("card.");
  // Sent tells whether the answer carried the card at all. It is stored beside the card's own
  // fields as card.Sent, and ExpectAskedId skips the id check where it is empty.
  r.Flag("Sent", read.Sent).Add(Of(read.Card));
  return r.Fields();
}

TFields Of(const TBdoKeoGenerated& e) {
  // TRecord() lives until the end of the full expression, so Fields() may return a reference into
  // it: the return statement copies the map before the temporary goes.
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeoId", e.KeoId)
      .Time("ManufactureDate", e.ManufactureDate)
      .Number("MassInstallation", e.MassInstallation)
      .Number("MassExcludingInstallation", e.MassExcludingInstallation)
      .Text("InstallationName", e.InstallationName)
      .Flag("WasteFromServices", e.WasteFromServices)
      .Text("CommuneId", e.CommuneId)
      .Fields();
}

TFields Of(const TBdoKeoExcavated& e) {
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeoId", e.KeoId)
      .Time("ExcavatedDate", e.ExcavatedDate)
      .Number("WasteMass", e.WasteMass)
      .Text("InstallationName", e.InstallationName)
      .Fields();
}

TFields Of(const TBdoKeoForwarded& e) {
  // btwNotSelected becomes empty text and so counts as not known. Passing it through
  // TransferWayCode could give a text that the comparison would take for a value the register had
  // sent.
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeoId", e.KeoId)
      .Text("TransferWay", e.TransferWay == btwNotSelected ? QString() : TransferWayCode(e.TransferWay))
      .Text("KpoId", e.KpoId)
      .Text("KpoCardNumber", e.KpoCardNumber)
      .Number("WasteMass", e.WasteMass)
      .Time("TransportDate", e.TransportDate)
      .Fields();
}

TFields Of(const TBdoKeoCollected& e) {
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeoId", e.KeoId)
      .Text("CollectionWay",
            e.CollectionWay == bcwNotSelected ? QString() : CollectionWayCode(e.CollectionWay))
      .Text("KpoCardNumber", e.KpoCardNumber)
      .Number("WasteMass", e.WasteMass)
      .Time("CollectedDate", e.CollectedDate)
      .Text("InstallationName", e.InstallationName)
      .Fields();
}

TFields Of(const TBdoKeoTreated& e) {
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeoId", e.KeoId)
      .Number("Kind", e.Kind)
      .Text("WasteProcessText", e.WasteProcessText)
      .Number("WasteMass", e.WasteMass)
      .Time("TreatedDate", e.TreatedDate)
      .Text("InstallationName", e.InstallationName)
      .Number("PcbContent", e.PcbContent)
      .Fields();
}

TFields Of(const TBdoKeokCollected& e) {
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeokId", e.KeokId)
      .Text("KpokCardNumber", e.KpokCardNumber)
      .Number("WasteMass", e.WasteMass)
      .Time("ReceiveDate", e.ReceiveDate)
      .Fields();
}

TFields Of(const TBdoKeokReceived& e) {
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeokId", e.KeokId)
      .Number("Way", e.Way)
      .Text("CardNumber", e.CardNumber)
      .Number("WasteMass", e.WasteMass)
      .Time("ReceiveDate", e.ReceiveDate)
      .Text("InstallationName", e.InstallationName)
      .Fields();
}

TFields Of(const TBdoKeokTransferred& e) {
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeokId", e.KeokId)
      .Number("Way", e.Way)
      .Text("CardNumber", e.CardNumber)
      .Number("WasteMass", e.WasteMass)
      .Time("TransferDate", e.TransferDate)
      .Time("TransportDate", e.TransportDate)
      .Fields();
}

TFields Of(const TBdoKeokProcessed& e) {
  return TRecord()
      .Text("Id", e.Id)
      .Text("KeokId", e.KeokId)
      .Number("Kind", e.Kind)
      .Text("WasteProcessText", e.WasteProcessText)
      .Number("WasteMass", e.WasteMass)
      .Time("ProcessedDate", e.ProcessedDate)
      .Text("InstallationName", e.InstallationName)
      .Number("PcbContent", e.PcbContent)
      .Fields();
}

TFields Of(const TBdoKpoForKeo& c) {
  return TRecord()
      .Text("KpoId", c.KpoId)
      .Text("CardNumber", c.CardNumber)
      .Text("ReceiverName", c.ReceiverName)
      .Text("SenderName", c.SenderName)
      .Text("WasteCode", c.WasteCode)
      .Text("WasteCodeDescription", c.WasteCodeDescription)
      .Number("WasteMass", c.WasteMass)
      .Time("ReceiveConfirmationTime", c.ReceiveConfirmationTime)
      .Flag("IsUsed", c.IsUsed)
      .Fields();
}

TFields Of(const TBdoWasteCode& c) {
  return TRecord()
      .Number("Id", c.Id)
      .Text("Code", c.Code)
      .Text("Description", c.Description)
      .Flag("IsDangerous", c.IsDangerous)
      .Number("Level", c.Level)
      .Number("ParentId", c.ParentId)
      .Flag("Deleted", c.Deleted)
      .Fields();
}

TFields Of(const TBdoWasteProcess& p) {
  return TRecord()
      .Number("Id", p.Id)
      .Text("CodeName", p.CodeName)
      .Text("Name", p.Name)
      .Number("ParentId", p.ParentId)
      .Fields();
}

TFields Of(const TBdoCompany& c) {
  return TRecord()
      .Text("CompanyId", c.CompanyId)
      .Text("RegistrationNumber", c.RegistrationNumber)
      .Text("Name", c.Name)
      .Text("Nip", c.Nip)
      .Text("Address", c.Address)
      .Text("PostalCode", c.PostalCode)
      .Fields();
}

TFields Of(const TBdoEup& e) {
  return TRecord()
      .Text("EupId", e.EupId)
      .Text("CompanyId", e.CompanyId)
      .Text("Name", e.Name)
      .Text("IdentificationNumber", e.IdentificationNumber)
      .Text("Address", e.Address)
      .Flag("IsActive", e.IsActive)
      .Fields();
}

TFields Of(const TBdoCommune& c) {
  return TRecord()
      .Text("Id", c.Id)
      .Text("Name", c.Name)
      .Text("Kind", c.Kind)
      .Text("District", c.District)
      .Text("Province", c.Province)
      .Text("FullText", c.FullText)
      .Fields();
}

// What a reader gave: its records, and for a list whether it is whole.
struct TReadResult {
  // The defaults describe a whole result without malformed parts, so a single record or a plain
  // QList passes the completeness check without setting anything. Listed is the one that replaces
  // them with what the list reports.
  std::vector<TFields> Records{};
  bool List = false;
  bool Complete = true;
  QString MalformedText{};
  QString Stopped{};
};

template <typename T> TReadResult Single(const T& record) { return TReadResult{{Of(record)}}; }

template <typename T> TReadResult Many(const QList<T>& items) {
  TReadResult result;
  for (const T& item : items)
    result.Records.push_back(Of(item));
  return result;
}

template <typename T> TReadResult Listed(const TBdoList<T>& list) {
  TReadResult result = Many(list.Items);
  result.List = true;
  result.Complete = list.Complete();
  result.MalformedText = list.MalformedText;
  result.Stopped = list.StoppedMessage();
  return result;
}

// An entry list with the card beside it, the card first.
template <typename T, typename TCard>
TReadResult WithCard(const TBdoList<T>& list, const TBdoCardRead<TCard>& card) {
  TReadResult result = Listed(list);
  // The card goes in front because ExpectAskedId looks at the first record alone, and because
  // ExpectKnownOrUnknown pairs records by position. With the card at 0, the entries start at 1 in
  // the well-formed result and in a variant alike.
  result.Records.insert(result.Records.begin(), Of(card));
  return result;
}

// Wraps a call that yields a single value, such as a token or a new id, as one record with one
// field, so the same checks can run on it.
TReadResult Text(const char* name, const QString& value) {
  TReadResult result;
  result.Records.push_back(TRecord().Text(name, value).Fields());
  return result;
}

// Ids of the fixtures.
const char* const AskedId = "0a0b0c0d-1111-4222-8333-444455556666";
// Must differ from AskedId. Create probes use it as the id of the card an entry refers to, and the
// test of reads by id answers with it in place of the id asked for.
const char* const OtherId = "0f0f0f0f-2222-4333-8444-555566667777";
const QString Asked = QString::fromLatin1(AskedId);

QDateTime When() { return QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::LocalTime); }

TBdoKeo NewRecordCard() {
  TBdoKeo keo;
  NewKeo(keo, 2024);
  keo.WasteCodeId = 17;
  keo.Activities = {bkeGenerating};
  keo.InstallationName = QStringLiteral("Instalacja");
  return keo;
}

TBdoKeok NewMunicipalCard() {
  TBdoKeok keok = NewKeok(2024);
  keok.WasteCodeId = 17;
  keok.CommuneId = QStringLiteral("1261011");
  keok.Activities = {bkkReceive};
  return keok;
}

// One reader on one route.
struct TProbe {
  // The probes are written as brace lists that fill these members in order, so a member put in the
  // middle would shift the values behind it. The name also becomes part of the test name: it has
  // to be unique and made of letters, digits and underscores.
  std::string Name{};
  std::string Method{};
  std::string Path{}; // of the contract, under /api
  // The client's refusals are compared with BdoUnexpectedFormatText of this text in full, so it
  // must match the client's wording letter for letter.
  QString Operation{};
  std::function<TReadResult(TBdoApi&)> Read{};
  // Members that must hold given values in the generated answer, by their contract names. A read
  // by id seeds the id asked for, since an answer naming another id is refused.
  TFakeJson Seeds = TFakeJson::object();
  // Fields a reader fills from another member where the first is left out
  // (a natural person's name for a company's), or builds of several.
  std::set<std::string> Derived{};
  // A read by id: the field that holds the id asked for, and the member of
  // the answer that names it (none where the answer names no id).
  std::string IdField{};
  // A probe with this member set is also run by TBdoReadByIdTest. IdField can be set without it:
  // then the record's id is still checked, but no answer with another id is tried.
  std::string IdMember{};
  // Other refusals in the operation's words (a create without its id).
  QStringList Refusals{};
  // Passed to the fake server with the route. It is false for the login itself and for the key
  // list, which GetEups asks for with the client ID and secret.
  bool NeedsToken = true;
  // Refusals become a value not known (the commune's name in the details).
  bool RefusalIsUnknown = false;
  // A printout is whatever text the register sends.
  bool AnyShape = false;
  // A page that offers another but brings no items is no end of the list
  // (the key list): the next page is read.
  bool PastEmptyPages = false;
};

// googletest finds this by the type's namespace when it prints a parameter. Without it, the
// printer would fall back to a dump of the object's bytes.
void PrintTo(const TProbe& probe, std::ostream* out) { *out << probe.Name; }

// Seeds common to the probes: add lays a probe's own seeds over them, so a probe can override one
// of these by naming it.
const TFakeJson Codes{{"CardStatusCodeName", "APPROVED"},
                      {"CardSubtype", "RECEIVE"},
                      {"TransferWay", "BASED_ON_KPO_CARD"},
                      {"CollectionWay", "BASED_ON_KPO_CARD"},
                      {"IsUsed", false}};

// On a name present in both, more wins. The first argument is taken by value, so Codes itself
// stays as it is while the probes are built.
TFakeJson With(TFakeJson seeds, const TFakeJson& more) {
  for (const auto& [name, value] : more.items())
    seeds[name] = value;
  return seeds;
}

std::vector<TProbe> Probes() {
  const std::string kpo = "/WasteRegister/WasteTransferCard/v1/Kpo";
  const std::string kpok = "/WasteRegister/WasteTransferCard/v1/Kpok";
  const std::string keo = "/WasteRegister/WasteRecordCard/v1/Keo";
  const std::string keok = "/WasteRegister/MunicipalWasteRecordCard/v1/Keok";
  const std::string search = "/WasteRegister/v1/Search";
  const std::set<std::string> partyNames{"SenderName", "ReceiverName"};
  std::vector<TProbe> probes;
  const auto add = [&](TProbe probe) {
    probe.Seeds = With(Codes, probe.Seeds);
    probes.push_back(std::move(probe));
  };

  // The token, dictionaries, companies, places and communes.
  add({"Token",
       "POST",
       "/WasteRegister/v1/Auth/generateEupAccessToken",
       QStringLiteral("Logowanie do BDO"),
       [](TBdoApi& api) {
         // The token is read back from the client after the login. An answer without a token has a
         // refusal of its own, listed in Refusals below, besides the one for an unexpected format.
         api.Authenticate();
         return Text("Token", api.Token());
       },
       {},
       {},
       {},
       {},
       {QStringLiteral("Logowanie do BDO: brak tokena dostępu w odpowiedzi.")},
       false});
  TProbe keys{"PlacesOfTheKeys",
              "POST",
              "/WasteRegister/v1/Auth/getEupList",
              QStringLiteral("Pobieranie miejsc prowadzenia działalności"),
              [](TBdoApi&) {
                return Listed(TBdoApi::GetEups(beTest, QString::fromLatin1(TBdoServerTest::ClientId),
                                               QString::fromLatin1(TBdoServerTest::Secret)));
              },
              {},
              {"Address"},
              {},
              {},
              {},
              false};
  keys.PastEmptyPages = true;
  add(keys);
  add({"WasteCodes", "GET", "/WasteRegister/v1/WasteCode",
       QStringLiteral("Pobieranie katalogu kodów odpadów"),
       [](TBdoApi& api) { return Many(api.WasteCodes()); }});
  add({"WasteProcesses", "GET", "/WasteRegister/v1/WasteProcess",
       QStringLiteral("Pobieranie słownika procesów przetwarzania odpadów"),
       [](TBdoApi& api) { return Many(api.WasteProcesses()); }});
  add({"CompanySearch",
       "GET",
       search + "/searchcompany",
       QStringLiteral("Wyszukiwanie podmiotu w BDO"),
       [](TBdoApi& api) { return Many(api.SearchCompanies(QStringLiteral("Alfa"))); },
       {},
       {"Address"}});
  // The id appears under two names: company_id is the member of the answer, seeded with the id
  // asked for, and CompanyId is the field that Of writes for the record. The answer is varied by
  // the first and the record checked by the second.
  add({"Company",
       "GET",
       search + "/getcompanybyid",
       QStringLiteral("Pobieranie danych podmiotu z BDO"),
       [](TBdoApi& api) { return Single(api.GetCompany(Asked)); },
       {{"company_id", AskedId}},
       {"Address"},
       "CompanyId",
       "company_id"});
  add({"PlaceSearch",
       "GET",
       search + "/searcheupsbycompanyid",
       QStringLiteral("Wyszukiwanie miejsc prowadzenia działalności w BDO"),
       [](TBdoApi& api) { return Many(api.SearchEups(Asked, QStringLiteral("Zakład"))); },
       {},
       {"Address"}});
  // The same client method as in the probe above, on another route: SearchEups with a name uses
  // searcheupsbycompanyid, and with an empty name geteupsbycompanyid.
  add({"PlacesOfACompany",
       "GET",
       search + "/geteupsbycompanyid",
       QStringLiteral("Wyszukiwanie miejsc prowadzenia działalności w BDO"),
       [](TBdoApi& api) { return Many(api.SearchEups(Asked, {})); },
       {},
       {"Address"}});
  add({"Place",
       "GET",
       search + "/geteupbyid",
       QStringLiteral("Pobieranie miejsca prowadzenia działalności z BDO"),
       [](TBdoApi& api) { return Single(api.GetEup(Asked)); },
       {{"eup_id", AskedId}},
       {"Address"},
       "EupId",
       "eup_id"});
  add({"CommuneSearch", "GET", search + "/searchterytcommune", QStringLiteral("Wyszukiwanie gminy w BDO"),
       [](TBdoApi& api) { return Many(TBdoMunicipalApi(&api).SearchCommunes(QStringLiteral("Kraków"))); }});
  // CommuneName returns empty text where the other readers throw, so RefusalIsUnknown is set below
  // and the malformed test checks for an empty name instead of a refusal.
  TProbe commune{"CommuneName",
                 "GET",
                 search + "/getterytcommunebyid",
                 QStringLiteral("Pobieranie gminy z BDO"),
                 [](TBdoApi& api) {
                   return Text("Name", TBdoMunicipalApi(&api).CommuneName(QStringLiteral("1261011")));
                 },
                 {},
                 {"Name"}};
  commune.RefusalIsUnknown = true;
  add(commune);

  // Waste transfer cards.
  for (const auto& [word, role] : {std::pair{"sender", bcrSender}, std::pair{"receiver", bcrReceiver},
                                   std::pair{"carrier", bcrCarrier}}) {
    // Copied to a plain variable because a structured binding cannot be captured by a lambda in
    // C++17. The capture is by value, as the lambda runs long after this loop has ended.
    const TBdoCardRole r = role;
    add({std::string("KpoSearchAs_") + word,
         "POST",
         kpo + "/" + word + "/search",
         QStringLiteral("Wyszukiwanie kart przekazania odpadów"),
         [r](TBdoApi& api) { return Listed(api.SearchAllKpo(r, {})); },
         {},
         partyNames});
  }
  add({"KpoCompletedAsSender", "GET", kpo + "/receivercards/sender",
       QStringLiteral("Pobieranie zrealizowanych kart przekazania odpadów"),
       [](TBdoApi& api) { return Listed(api.KpoForKeo(0, false)); }});
  add({"KpoCompletedAsReceiver", "GET", kpo + "/sendercards/receiver",
       QStringLiteral("Pobieranie przejętych kart przekazania odpadów"),
       [](TBdoApi& api) { return Listed(api.KpoForKeoAsReceiver(0, false)); }});
  // A card is read on a route that depends on its status, so one probe is made for each status
  // from bcsPlanned to bcsWithdrawn. The cast relies on the enumerators between them being
  // consecutive.
  for (int status = bcsPlanned; status <= bcsWithdrawn; ++status) {
    const auto s = static_cast<TBdoCardStatus>(status);
    add({"KpoRead_" + S(CardStatusPath(s)),
         "GET",
         kpo + "/" + S(CardStatusPath(s)) + "/card",
         QStringLiteral("Pobieranie karty przekazania odpadów"),
         [s](TBdoApi& api) { return Single(api.GetKpo(Asked, s, bcrSender)); },
         {{"KpoId", AskedId}},
         {},
         "KpoId",
         "KpoId"});
  }
  // Where the answer lacks the new card's id, the client refuses with its own sentence instead of
  // returning an empty id, so that sentence is listed as a second refusal the test accepts.
  add({"KpoPlan",
       "POST",
       kpo + "/create/plannedcard",
       QStringLiteral("Zapis karty przekazania odpadów"),
       [](TBdoApi& api) { return Text("KpoId", api.PlanKpo(PlannedKpo())); },
       {},
       {},
       {},
       {},
       {QStringLiteral("Zapis karty przekazania odpadów: BDO nie zwróciło identyfikatora karty.")}});

  // Waste record cards and their entries.
  add({"KeoSearch", "POST", keo + "/search", QStringLiteral("Wyszukiwanie kart ewidencji odpadów"),
       [](TBdoApi& api) { return Listed(api.SearchKeo(2024)); }});
  add({"KeoRead",
       "GET",
       keo + "/card",
       QStringLiteral("Pobieranie karty ewidencji odpadów"),
       [](TBdoApi& api) { return Single(api.GetKeo(Asked)); },
       {{"KeoId", AskedId}},
       {},
       "KeoId",
       "KeoId"});
  add({"KeoCreate",
       "POST",
       keo + "/create",
       QStringLiteral("Zapis karty ewidencji odpadów"),
       [](TBdoApi& api) { return Single(api.CreateKeo(NewRecordCard())); },
       {},
       {"WasteCode", "WasteCodeDescription", "InstallationName"},
       {},
       {},
       {QStringLiteral("Zapis karty ewidencji odpadów: BDO nie zwróciło identyfikatora karty.")}});
  const auto entries = [&](const char* segment, const char16_t* title, auto read,
                           std::set<std::string> derived) {
    // Builds one probe for a kind of entry: segment gives both the path and the probe's name,
    // title goes into the operation text, and read supplies the call. Its entry type differs from
    // kind to kind, so read is a generic parameter.
    add({std::string("KeoEntries_") + segment,
         "POST",
         keo + "/" + segment + "/search",
         QStringLiteral("Pobieranie wpisów „%1”").arg(QString::fromUtf16(title)),
         [read](TBdoApi& api) {
           TBdoCardRead<TBdoKeo> card;
           // The list has to be read first: the call fills card through the pointer, and WithCard
           // then copies it.
           const auto list = read(api, card);
           return WithCard(list, card);
         },
         {{"KeoId", AskedId}},
         std::move(derived),
         "card.KeoId",
         "KeoId"});
  };
  entries("KeoGenerated", u"Wytworzone odpady",
          [](TBdoApi& api, TBdoCardRead<TBdoKeo>& card) { return api.KeoGenerated(Asked, &card); }, {});
  entries("KeoExcavated", u"Wydobyte odpady",
          [](TBdoApi& api, TBdoCardRead<TBdoKeo>& card) { return api.KeoExcavated(Asked, &card); }, {});
  entries("KeoForwarded", u"Przekazane odpady",
          [](TBdoApi& api, TBdoCardRead<TBdoKeo>& card) { return api.KeoForwarded(Asked, &card); },
          {"KpoCardNumber"});
  entries("KeoCollected", u"Przyjęte odpady",
          [](TBdoApi& api, TBdoCardRead<TBdoKeo>& card) { return api.KeoCollected(Asked, &card); },
          {"KpoCardNumber"});
  entries("KeoTreated", u"Przetwarzane odpady",
          [](TBdoApi& api, TBdoCardRead<TBdoKeo>& card) { return api.KeoTreated(Asked, &card); },
          {"Kind", "WasteProcessText"});
  const auto entryCreate = [&](const char* segment, const char16_t* title, auto create) {
    // Built once and used twice, as the operation and as the start of the refusal for an answer
    // without the entry's id. The created entry is judged by its id alone.
    const QString operation = QStringLiteral("Zapis wpisu „%1”").arg(QString::fromUtf16(title));
    add({std::string("KeoEntryCreate_") + segment,
         "POST",
         keo + "/" + segment + "/create",
         operation,
         [create](TBdoApi& api) { return Text("Id", create(api)); },
         {},
         {},
         {},
         {},
         {operation + QStringLiteral(": BDO nie zwróciło identyfikatora wpisu.")}});
  };
  entryCreate("KeoGenerated", u"Wytworzone odpady", [](TBdoApi& api) {
    // Filled by position: an empty id, since the register gives it, then the card, the time and a
    // mass of 1.5 in the installation with 0 outside it. A member inserted into the type would
    // shift these without an error where the types still convert.
    TBdoKeoGenerated e{{}, Asked, When(), 1.5, 0, QStringLiteral("Instalacja"), false, {}, {}};
    return api.CreateKeoGenerated(e).Id;
  });
  entryCreate("KeoExcavated", u"Wydobyte odpady", [](TBdoApi& api) {
    return api.CreateKeoExcavated({{}, Asked, When(), 1.5, {}, {}}).Id;
  });
  entryCreate("KeoForwarded", u"Przekazane odpady", [](TBdoApi& api) {
    return api.CreateKeoForwarded({{}, Asked, btwKpo, QString::fromLatin1(OtherId), {}, {}, 1.5, When(), {}})
        .Id;
  });
  entryCreate("KeoCollected", u"Przyjęte odpady", [](TBdoApi& api) {
    return api
        .CreateKeoCollected({{}, Asked, bcwKpo, QString::fromLatin1(OtherId), {}, {}, 1.5, When(), {}, {}})
        .Id;
  });
  entryCreate("KeoTreated", u"Przetwarzane odpady", [](TBdoApi& api) {
    return api.CreateKeoTreated({{}, Asked, btrRecycle, 5, QStringLiteral("R1"), 1.5, When(), {}, 0}).Id;
  });

  // Municipal waste transfer cards.
  for (const auto& [word, role] : {std::pair{"sender", bcrSender}, std::pair{"receiver", bcrReceiver},
                                   std::pair{"carrier", bcrCarrier}}) {
    const TBdoCardRole r = role;
    add({std::string("KpokSearchAs_") + word,
         "POST",
         kpok + "/" + word + "/search",
         QStringLiteral("Wyszukiwanie kart przekazania odpadów komunalnych"),
         [r](TBdoApi& api) { return Listed(TBdoMunicipalApi(&api).SearchKpok(r, {})); },
         {},
         partyNames});
  }
  add({"KpokCompletedAsSender", "POST", kpok + "/receivercards/sender",
       QStringLiteral("Pobieranie zrealizowanych kart przekazania odpadów komunalnych"),
       [](TBdoApi& api) { return Listed(TBdoMunicipalApi(&api).KpokForKeokAsSender(2024)); }});
  add({"KpokCompletedAsReceiver", "POST", kpok + "/sendercards/receiver",
       QStringLiteral("Pobieranie zrealizowanych kart przekazania odpadów komunalnych"),
       [](TBdoApi& api) { return Listed(TBdoMunicipalApi(&api).KpokForKeokAsReceiver(2024)); }});
  for (int status = bcsPlanned; status <= bcsWithdrawn; ++status) {
    const auto s = static_cast<TBdoCardStatus>(status);
    add({"KpokRead_" + S(CardStatusPath(s)),
         "GET",
         kpok + "/" + S(CardStatusPath(s)) + "/card",
         QStringLiteral("Pobieranie karty przekazania odpadów komunalnych"),
         [s](TBdoApi& api) { return Single(TBdoMunicipalApi(&api).GetKpok(Asked, s, bcrSender)); },
         {{"KpokId", AskedId}},
         {},
         "KpokId",
         "KpokId"});
  }
  for (const auto& [word, subtype] : {std::pair{"receive", bksReceive}, std::pair{"transfer", bksTransfer}}) {
    // The word completes the path, as in planned + receive + card, and has to agree with the
    // subtype given to PlannedKpok, or the request would go to a route the probe does not vary.
    const TBdoKpokSubtype t = subtype;
    add({std::string("KpokPlan_") + word,
         "POST",
         kpok + "/create/planned" + word + "card",
         QStringLiteral("Zapis karty przekazania odpadów komunalnych"),
         [t](TBdoApi& api) { return Text("KpokId", TBdoMunicipalApi(&api).PlanKpok(PlannedKpok(t))); },
         {},
         {},
         {},
         {},
         {QStringLiteral(
             "Zapis karty przekazania odpadów komunalnych: BDO nie zwróciło identyfikatora karty.")}});
  }

  // Municipal waste record cards and their entries.
  add({"KeokSearch",
       "POST",
       keok + "/search",
       QStringLiteral("Wyszukiwanie kart ewidencji odpadów komunalnych"),
       [](TBdoApi& api) { return Listed(TBdoMunicipalApi(&api).SearchKeok(2024)); },
       {},
       {"CommuneName"}});
  // Reading and creating a municipal record card share one path and differ in the method, GET here
  // and POST below, so the method is part of finding the right route.
  add({"KeokRead",
       "GET",
       keok,
       QStringLiteral("Pobieranie karty ewidencji odpadów komunalnych"),
       [](TBdoApi& api) { return Single(TBdoMunicipalApi(&api).GetKeok(Asked)); },
       {{"KeokId", AskedId}},
       {"CommuneName"},
       "KeokId",
       "KeokId"});
  add({"KeokCreate",
       "POST",
       keok,
       QStringLiteral("Zapis karty ewidencji odpadów komunalnych"),
       [](TBdoApi& api) { return Single(TBdoMunicipalApi(&api).CreateKeok(NewMunicipalCard())); },
       {},
       {},
       {},
       {},
       {QStringLiteral(
           "Zapis karty ewidencji odpadów komunalnych: BDO nie zwróciło identyfikatora karty.")}});
  const auto municipalEntries = [&](const char* segment, const char16_t* title, auto read,
                                    std::set<std::string> derived) {
    // The card's commune name is left out of the comparison for the four segments alike, so
    // callers list just the fields special to theirs.
    derived.insert("card.CommuneName");
    // IdField is set but IdMember is empty, as these answers name no card id. No id is seeded
    // either; where the card was sent, its id still has to be the one asked for.
    add({std::string("KeokEntries_") + segment,
         "POST",
         keok + "/" + segment + "/search",
         QStringLiteral("Pobieranie wpisów „%1”").arg(QString::fromUtf16(title)),
         [read](TBdoApi& api) {
           TBdoMunicipalApi municipal(&api);
           TBdoCardRead<TBdoKeok> card;
           const auto list = read(municipal, card);
           return WithCard(list, card);
         },
         {},
         std::move(derived),
         "card.KeokId",
         {}});
  };
  municipalEntries(
      "collectedFromRealEstateOwner", u"Odebrane odpady",
      [](TBdoMunicipalApi& api, TBdoCardRead<TBdoKeok>& card) { return api.KeokCollected(Asked, &card); },
      {"KpokCardNumber"});
  municipalEntries(
      "received", u"Przyjęte odpady",
      [](TBdoMunicipalApi& api, TBdoCardRead<TBdoKeok>& card) { return api.KeokReceived(Asked, &card); },
      {"CardNumber", "Way"});
  municipalEntries(
      "transferred", u"Przekazane odpady",
      [](TBdoMunicipalApi& api, TBdoCardRead<TBdoKeok>& card) { return api.KeokTransferred(Asked, &card); },
      {"CardNumber", "Way"});
  municipalEntries(
      "processed", u"Przetwarzane odpady",
      [](TBdoMunicipalApi& api, TBdoCardRead<TBdoKeok>& card) { return api.KeokProcessed(Asked, &card); },
      {"Kind", "WasteProcessText"});
  const auto municipalCreate = [&](const char* segment, const char16_t* title, auto create) {
    const QString operation = QStringLiteral("Zapis wpisu „%1”").arg(QString::fromUtf16(title));
    add({std::string("KeokEntryCreate_") + segment,
         "POST",
         keok + "/" + segment,
         operation,
         [create](TBdoApi& api) {
           TBdoMunicipalApi municipal(&api);
           return Text("Id", create(municipal));
         },
         {},
         {},
         {},
         {},
         {operation + QStringLiteral(": BDO nie zwróciło identyfikatora wpisu.")}});
  };
  municipalCreate("collectedFromRealEstateOwner", u"Odebrane odpady", [](TBdoMunicipalApi& api) {
    return api.CreateKeokCollected({{}, Asked, QString::fromLatin1(OtherId), {}, 1.5, When(), {}}).Id;
  });
  municipalCreate("received", u"Przyjęte odpady", [](TBdoMunicipalApi& api) {
    return api.CreateKeokReceived({{}, Asked, bkrKpok, QString::fromLatin1(OtherId), {}, 1.5, When(), {}, {}})
        .Id;
  });
  municipalCreate("transferred", u"Przekazane odpady", [](TBdoMunicipalApi& api) {
    return api
        .CreateKeokTransferred({{}, Asked, bktKpok, QString::fromLatin1(OtherId), {}, 1.5, When(), {}, {}})
        .Id;
  });
  municipalCreate("processed", u"Przetwarzane odpady", [](TBdoMunicipalApi& api) {
    return api.CreateKeokProcessed({{}, Asked, btrRecycle, 5, QStringLiteral("R1"), 1.5, When(), {}, 0}).Id;
  });

  // Printouts: a document or the text of the answer, whatever it holds.
  const auto printout = [&](std::string name, std::string path, QString operation,
                            std::function<QByteArray(TBdoApi&)> print) {
    // The bytes are reduced to 1 for a document that starts with %PDF and 0 for anything else.
    // Neither is empty, so the comparison reports a variant that changes from one to the other.
    TProbe probe{std::move(name), "GET", std::move(path), std::move(operation), [print](TBdoApi& api) {
                   return Text("Document", QString::number(print(api).startsWith("%PDF") ? 1 : 0));
                 }};
    // A malformed answer is a valid text here, so the second test just makes sure that nothing but
    // a register error comes out of the call.
    probe.AnyShape = true;
    add(probe);
  };
  const std::string documents = "/WasteRegister/DocumentService/v1";
  printout("PrintKpo", documents + "/kpo/printingpage", QStringLiteral("Wydruk karty przekazania odpadów"),
           [](TBdoApi& api) { return api.PrintKpo(Asked); });
  printout("PrintKpoConfirmation", documents + "/kpo/confirmation",
           QStringLiteral("Wydruk potwierdzenia karty przekazania odpadów"),
           [](TBdoApi& api) { return api.PrintKpoConfirmation(Asked); });
  printout("PrintKeo", documents + "/keo/printingpage", QStringLiteral("Wydruk karty ewidencji odpadów"),
           [](TBdoApi& api) { return api.PrintKeo(Asked); });
  printout("PrintKpokReceive", documents + "/kpok/receive/printingpage",
           QStringLiteral("Wydruk karty przekazania odpadów komunalnych"),
           [](TBdoApi& api) { return TBdoMunicipalApi(&api).PrintKpok(Asked, bksReceive); });
  printout("PrintKpokTransfer", documents + "/kpok/transfer/printingpage",
           QStringLiteral("Wydruk karty przekazania odpadów komunalnych"),
           [](TBdoApi& api) { return TBdoMunicipalApi(&api).PrintKpok(Asked, bksTransfer); });
  printout("PrintKpokConfirmation", documents + "/kpok/confirmation",
           QStringLiteral("Wydruk potwierdzenia karty przekazania odpadów komunalnych"),
           [](TBdoApi& api) { return TBdoMunicipalApi(&api).PrintKpokConfirmation(Asked); });
  printout("PrintKeok", documents + "/keok/printingpage",
           QStringLiteral("Wydruk karty ewidencji odpadów komunalnych"),
           [](TBdoApi& api) { return TBdoMunicipalApi(&api).PrintKeok(Asked); });
  return probes;
}

// How one read ended.
struct TOutcome {
  // After a refusal Result keeps its defaults, a complete result without records, so Refused has
  // to be looked at before Result is judged.
  bool Refused = false;
  QString Message;
  TReadResult Result;
};

class TBdoAnswerVariantsTest : public TBdoServerTest, public ::testing::WithParamInterface<TProbe> {
protected:
  const TProbe& Probe() const { return GetParam(); }
  const TFakeContractRoute& Route() const { return FakeContractRoute(Probe().Method, Probe().Path); }

  // The route answers `answer` to every request.
  void Answer(const TFakeJson& answer, bool odd = false) {
    // The answer is captured by value, because the server calls the lambda after this method has
    // returned. OffContract is set for answers that break the contract, as the malformed test asks
    // for with each variant.
    Server.AddRoute(
        Probe().Method, ApiPath(Probe().Path),
        [answer, odd](const TFakeHttpRequest&, TFakeBdoState&) {
          TFakeHttpAnswer out = TFakeHttpAnswer::Json(200, answer);
          out.OffContract = odd;
          return out;
        },
        Probe().NeedsToken);
  }

  // Runs the reader; a refusal must be in the operation's words, and nothing
  // but a register error may come out of it.
  TOutcome Run(const std::string& what) {
    TOutcome outcome;
    const QString unexpected = BdoUnexpectedFormatText(Probe().Operation);
    // The handlers go from the narrowest type to the widest, since the first that fits takes the
    // exception. Just the register's own error counts as a proper refusal; for the other two a
    // failure is recorded and Refused is set, so that the caller does not go on to judge an empty
    // result.
    try {
      outcome.Result = Probe().Read(Api);
    } catch (const EBdoApiError& error) {
      outcome.Refused = true;
      outcome.Message = error.Message();
      // The whole message is compared, not its beginning, so an error that names the right
      // operation but another cause is reported unless the probe lists it in Refusals.
      if (error.Message() != unexpected && !Probe().Refusals.contains(error.Message()))
        ADD_FAILURE() << what << ": a refusal not in the operation's words: " << S(error.Message());
    } catch (const EAppError& error) {
      ADD_FAILURE() << what << ": " << error.ClassName() << ": " << S(error.Message());
      outcome.Refused = true;
    } catch (const std::exception& error) {
      ADD_FAILURE() << what << ": a stray exception: " << error.what();
      outcome.Refused = true;
    }
    return outcome;
  }

  // Every field of the variant's records is the well-formed answer's value or
  // not known.
  void ExpectKnownOrUnknown(const TReadResult& wellFormed, const TReadResult& read, const std::string& what) {
    if (wellFormed.Records.empty())
      return;
    for (std::size_t i = 0; i < read.Records.size(); ++i) {
      // Records are paired by position, and those beyond the end are held against the last
      // well-formed one. With a well-formed list of one record and two records read, the second
      // gives min(1, 0) = 0 and is compared with that same record.
      const TFields& expected = wellFormed.Records[std::min(i, wellFormed.Records.size() - 1)];
      for (const auto& [name, value] : read.Records[i]) {
        if (Probe().Derived.count(name) || value.isEmpty())
          continue;
        // A field with a value must exist in the well-formed record and be equal to it, so a
        // default put in for a member left out shows here.
        const auto it = expected.find(name);
        EXPECT_TRUE(it != expected.end() && it->second == value)
            << what << ": " << name << " is \"" << S(value) << "\", not the answer's \""
            << (it == expected.end() ? std::string() : S(it->second)) << "\" nor not known";
      }
    }
  }

  void ExpectAskedId(const TReadResult& read, const std::string& what) {
    if (Probe().IdField.empty() || read.Records.empty())
      return;
    const TFields& record = read.Records.front();
    // Present only for entry lists with their card; a plain record has no such field and goes on
    // to the id check. If the card was not sent, there is no id to check.
    const auto sent = record.find("card.Sent");
    if (sent != record.end() && sent->second.isEmpty())
      return;
    const auto id = record.find(Probe().IdField);
    EXPECT_TRUE(id != record.end() && id->second == Asked)
        << what << ": the record read by its id reads as "
        << (id == record.end() ? std::string() : S(id->second));
  }

  // Settings comes from the base fixture, which is constructed before this member. googletest
  // makes a new fixture for each test, so a client is not shared between probes.
  TBdoApi Api{Settings()};
};

TEST_P(TBdoAnswerVariantsTest, EveryAnswerTheContractAllowsIsReadOrRefusedInTheOperationsWords) {
  const TFakeContractRoute& route = Route();
  const TFakeJson base = FakeFullAnswer(route, Probe().Seeds);
  Answer(base);
  // Set by the well-formed variant, which has to come first in the list: until then
  // ExpectKnownOrUnknown returns at once and the values of a variant would go unchecked.
  TReadResult wellFormed;
  for (const TFakeAnswerVariant& variant : FakeAnswerVariants(route)) {
    const std::string what = Probe().Name + ", " + variant.Name;
    FakeVaryAnswers(Server, Probe().Method, ApiPath(Probe().Path), variant,
                    variant.Kind == TFakeVariantKind::Page ? 1 : -1);
    const TOutcome outcome = Run(what);
    if (variant.Kind == TFakeVariantKind::WellFormed) {
      // ASSERT ends the test here, because without a readable base answer the later comparisons
      // would have no meaning.
      ASSERT_FALSE(outcome.Refused) << what << ": " << S(outcome.Message);
      ASSERT_FALSE(outcome.Result.Records.empty()) << what;
      wellFormed = outcome.Result;
    }
    if (outcome.Refused)
      continue;
    // A page the contract allows is never taken for a broken one, and is
    // whole but where it leaves out the items its count says. A list that
    // reads on past an empty page offering more gets its item from the next.
    const bool readOn = Probe().PastEmptyPages && variant.Next == TFakeSlot::True;
    // A list may be incomplete for two reasons: a page whose Items are not kept, or a variant of
    // the Items member itself. Take a page with Items empty and HasNextPage true. For a card
    // search itemsLost is true and Complete must be false; for the key list readOn is true, so,
    // unless Member() names Items, the list must come out whole.
    const bool itemsLost =
        outcome.Result.List &&
        ((variant.Kind == TFakeVariantKind::Page && variant.Items != TFakeSlot::Keep && !readOn) ||
         variant.Member() == "Items");
    EXPECT_EQ(outcome.Result.Complete, !itemsLost) << what << ": " << S(outcome.Result.Stopped);
    // A list left short by an answer the contract allows has to say so through Complete, while
    // MalformedText stays reserved for shapes the contract does not know.
    EXPECT_TRUE(outcome.Result.MalformedText.isEmpty()) << what << ": " << S(outcome.Result.MalformedText);
    ExpectKnownOrUnknown(wellFormed, outcome.Result, what);
    ExpectAskedId(outcome.Result, what);
    // A record read by its id is the one asked for, however its id was left out.
    if (!Probe().IdMember.empty() && variant.Clears(Probe().IdMember)) {
      EXPECT_FALSE(outcome.Result.Records.empty()) << what;
    }
  }
}

TEST_P(TBdoAnswerVariantsTest, AnAnswerOfNoShapeTheContractAllowsIsRefusedOrMarksTheListIncomplete) {
  const TFakeContractRoute& route = Route();
  const TFakeJson base = FakeFullAnswer(route, Probe().Seeds);
  for (const TFakeAnswerVariant& variant : FakeMalformedVariants(route)) {
    const std::string what = Probe().Name + ", " + variant.Name;
    // Applied works on the const base and gives a new answer, so changes do not pile up from one
    // variant to the next. The second argument marks the answer as off contract.
    Answer(variant.Applied(base), true);
    const TOutcome outcome = Run(what);
    if (Probe().AnyShape || Probe().RefusalIsUnknown) {
      // An empty Path means the whole answer was replaced, and then no name can have been read. A
      // change deeper inside may leave the name readable, so it is not checked here.
      if (!outcome.Refused && Probe().RefusalIsUnknown && variant.Path.empty()) {
        for (const TFields& record : outcome.Result.Records) {
          for (const auto& [name, value] : record) {
            EXPECT_TRUE(value.isEmpty()) << what << ": " << name;
          }
        }
      }
      continue;
    }
    // The one ending a list may have besides a refusal in the cases checked last: it is returned,
    // but says itself that it is incomplete. A single record cannot do that, so there it has to be
    // refused.
    const bool broken = !outcome.Refused && outcome.Result.List && !outcome.Result.Complete;
    if (broken) {
      EXPECT_EQ(outcome.Result.MalformedText, BdoUnexpectedFormatText(Probe().Operation)) << what;
    }
    // No answer at all, and no list of its list: never an empty record or a whole empty list.
    if (variant.Path.empty() || variant.ListShape) {
      // Other variants break a member inside the answer and may still be read as normal work; for
      // them the checks in Run and the text compared above have to do.
      EXPECT_TRUE(outcome.Refused || broken) << what << ": read as normal work";
    }
  }
}

// The reads by id whose answer names the record.
class TBdoReadByIdTest : public TBdoAnswerVariantsTest {};

TEST_P(TBdoReadByIdTest, ARecordReadByItsIdThatNamesAnotherIsRefused) {
  // With lays the other id over the seeded one, so the answer is well-formed in all but the id.
  // For KeoRead the client asks for AskedId and gets KeoId equal to OtherId.
  Answer(FakeFullAnswer(Route(), With(Probe().Seeds, {{Probe().IdMember, OtherId}})));
  const TOutcome outcome = Run(Probe().Name + ", another id");
  EXPECT_TRUE(outcome.Refused);
  EXPECT_EQ(outcome.Message, BdoUnexpectedFormatText(Probe().Operation));
}

// Picks the probes by IdMember and not by IdField: the municipal entry lists have just the latter
// and stay out, as their answers hold no id to change.
std::vector<TProbe> ReadsById() {
  std::vector<TProbe> out;
  for (const TProbe& probe : Probes())
    if (!probe.IdMember.empty())
      out.push_back(probe);
  return out;
}

const auto ProbeName = [](const ::testing::TestParamInfo<TProbe>& info) { return info.param.Name; };
INSTANTIATE_TEST_SUITE_P(Readers, TBdoAnswerVariantsTest, ::testing::ValuesIn(Probes()), ProbeName);
// A fixture class of its own is needed because the parameters belong to the class: on the base
// fixture, the test with another id would run for probes that have no IdMember too.
INSTANTIATE_TEST_SUITE_P(Readers, TBdoReadByIdTest, ::testing::ValuesIn(ReadsById()), ProbeName);

} // namespace

} // namespace WASTRIX_TEST_UNIT
