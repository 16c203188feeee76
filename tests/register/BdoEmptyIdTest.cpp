// The client refuses a call on a record it cannot name: every read, entry
// list, update, step and delete of a card or an entry, given an empty id (or
// one of blanks), raises in the operation's words before any request, so
// nothing like "Keo/card?KeoId=" or an update with a null id reaches the
// register.

#include "BdoServerFixture.h"
#include "uBdoMunicipalApi.h"

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

// One row of the table the test walks. The closure is handed both clients, so calls on the general
// cards and on the municipal ones fit one signature, and each row ignores the client it does not
// need.
struct TEmptyIdCall {
  // A label for the failure trace only. It is compared with nothing, so rows may share it, as the
  // list and the delete of one municipal entry kind do.
  const char* Name;
  // The operation the refusal names.
  QString Operation;
  // The id under test comes in as an argument and is not bound in the row, so the same row serves
  // for the null id and for the blank one.
  std::function<void(TBdoApi&, TBdoMunicipalApi&, const QString&)> Call;
};

// A card of the kind whose id is `id`, otherwise fit for its check.
TBdoKpo KpoWithId(const QString& id) {
  // The transport time is filled because this one builder serves the planned and approved updates,
  // the carrier's confirmation and the correction. A card that failed on another field could raise
  // that field's message, and the row would then fail on its text.
  TBdoKpo kpo = PlannedKpo();
  kpo.KpoId = id;
  kpo.RealTransportTime = Local(2024, 3, 5, 15, 0);
  return kpo;
}
TBdoKpok KpokWithId(const QString& id) {
  // The municipal counterpart, built for bksTransfer and used by the same four kinds of call on
  // the municipal client.
  TBdoKpok kpok = PlannedKpok(bksTransfer);
  kpok.KpokId = id;
  kpok.RealTransportTime = Local(2024, 3, 5, 15, 0);
  return kpok;
}
TBdoKeo KeoWithId(const QString& id) {
  TBdoKeo keo;
  // The id is assigned after NewKeo has prepared the card, so whatever NewKeo leaves in KeoId has
  // no bearing on the case.
  NewKeo(keo, 2024);
  keo.KeoId = id;
  keo.WasteCodeId = 17;
  return keo;
}
TBdoKeok KeokWithId(const QString& id) {
  TBdoKeok keok;
  // Filled by hand with a waste code, a commune and one activity, so that the id is the one thing
  // the update can complain of.
  keok.KeokId = id;
  keok.WasteCodeId = 17;
  keok.CommuneId = QStringLiteral("1261011");
  keok.Activities = {bkkCollecting};
  return keok;
}

std::vector<TEmptyIdCall> EmptyIdCalls() {
  // Both rejection rows capture this by value. The closures are returned in the vector and run
  // after this function has ended, so a captured reference would point at a dead local.
  const TBdoRejection rejection{{brrMass}, 0, 1.5, {}, {}};
  // The titles are u"" literals, already UTF-16, so the Polish letters and quotation marks pass
  // into QString without decoding from a narrow character set.
  const auto text = [](const char16_t* name) { return QString::fromUtf16(name); };
  // Several operation texts occur twice, once for the general card and once for the municipal one,
  // for example "Zatwierdzenie karty" for ApproveKpo and ApproveKpok. The row's name is then what
  // tells a failure of one from the other.
  std::vector<TEmptyIdCall> calls = {
      {"GetKpo", text(u"Pobieranie karty przekazania odpadów"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.GetKpo(id, bcsPlanned, bcrSender); }},
      {"UpdatePlannedKpo", text(u"Zapis karty planowanej"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.UpdatePlannedKpo(KpoWithId(id)); }},
      {"UpdateApprovedKpo", text(u"Zapis karty zatwierdzonej"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.UpdateApprovedKpo(KpoWithId(id)); }},
      {"DeleteKpo", text(u"Usunięcie karty planowanej"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.DeleteKpo(id); }},
      {"ApproveKpo", text(u"Zatwierdzenie karty"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.ApproveKpo(id); }},
      {"GenerateConfirmation", text(u"Wygenerowanie potwierdzenia"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.GenerateConfirmation(id); }},
      {"GenerateConfirmationByCarrier", text(u"Wygenerowanie potwierdzenia"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) {
         // This call takes the whole card where GenerateConfirmation takes an id, so the empty id
         // travels inside the card.
         a.GenerateConfirmationByCarrier(KpoWithId(id));
       }},
      {"WithdrawKpo", text(u"Wycofanie karty"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.WithdrawKpo(id, {bwrMistake}, {}); }},
      {"RejectKpo", text(u"Odrzucenie karty"),
       [rejection](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.RejectKpo(id, rejection); }},
      {"ConfirmReceive", text(u"Potwierdzenie przejęcia odpadów"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.ConfirmReceive(id, 1.5, {}); }},
      {"ConfirmTransport", text(u"Potwierdzenie transportu"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.ConfirmTransport(id); }},
      {"ReviseKpo", text(u"Korekta karty odrzuconej"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.ReviseKpo(KpoWithId(id)); }},
      {"GetKeo", text(u"Pobieranie karty ewidencji odpadów"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.GetKeo(id); }},
      {"UpdateKeo", text(u"Zapis karty ewidencji odpadów"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.UpdateKeo(KeoWithId(id)); }},
      {"DeleteKeo", text(u"Usunięcie karty ewidencji odpadów"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.DeleteKeo(id); }},
      {"KeoGenerated", text(u"Pobieranie wpisów „Wytworzone odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.KeoGenerated(id); }},
      {"KeoExcavated", text(u"Pobieranie wpisów „Wydobyte odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.KeoExcavated(id); }},
      {"KeoForwarded", text(u"Pobieranie wpisów „Przekazane odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.KeoForwarded(id); }},
      {"KeoCollected", text(u"Pobieranie wpisów „Przyjęte odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.KeoCollected(id); }},
      {"KeoTreated", text(u"Pobieranie wpisów „Przetwarzane odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.KeoTreated(id); }},
      {"UpdateKeoGenerated", text(u"Zapis wpisu „Wytworzone odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) {
         // The entry has a record card id, a date, a mass and an installation, and lacks only its
         // own id. The update checks an entry's fields ahead of its id, so a gap here would bring
         // the field's message in place of the one expected.
         TBdoKeoGenerated entry;
         entry.Id = id;
         entry.KeoId = QStringLiteral("6b656f00-0000-4000-8000-000000000001");
         entry.ManufactureDate = Local(2024, 3, 5);
         entry.MassInstallation = 0.5;
         entry.InstallationName = QStringLiteral("Piec");
         a.UpdateKeoGenerated(entry);
       }},
      {"UpdateKeoExcavated", text(u"Zapis wpisu „Wydobyte odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) {
         // Complete but for its own id, for the same reason as the generated entry above; this
         // kind has a single mass.
         TBdoKeoExcavated entry;
         entry.Id = id;
         entry.KeoId = QStringLiteral("6b656f00-0000-4000-8000-000000000001");
         entry.ExcavatedDate = Local(2024, 3, 5);
         entry.WasteMass = 0.5;
         entry.InstallationName = QStringLiteral("Piec");
         a.UpdateKeoExcavated(entry);
       }},
      {"DeleteKeoGenerated", text(u"Usunięcie wpisu „Wytworzone odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.DeleteKeoGenerated(id); }},
      {"DeleteKeoExcavated", text(u"Usunięcie wpisu „Wydobyte odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.DeleteKeoExcavated(id); }},
      {"DeleteKeoForwarded", text(u"Usunięcie wpisu „Przekazane odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.DeleteKeoForwarded(id); }},
      {"DeleteKeoCollected", text(u"Usunięcie wpisu „Przyjęte odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.DeleteKeoCollected(id); }},
      {"DeleteKeoTreated", text(u"Usunięcie wpisu „Przetwarzane odpady”"),
       [](TBdoApi& a, TBdoMunicipalApi&, const QString& id) { a.DeleteKeoTreated(id); }},
      {"GetKpok", text(u"Pobieranie karty przekazania odpadów komunalnych"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.GetKpok(id, bcsPlanned, bcrSender); }},
      {"UpdatePlannedKpok", text(u"Zapis karty planowanej"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.UpdatePlannedKpok(KpokWithId(id)); }},
      {"UpdateApprovedKpok", text(u"Zapis karty zatwierdzonej"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.UpdateApprovedKpok(KpokWithId(id)); }},
      {"DeleteKpok", text(u"Usunięcie karty planowanej"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.DeleteKpok(id); }},
      {"ApproveKpok", text(u"Zatwierdzenie karty"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.ApproveKpok(id); }},
      {"GenerateKpokConfirmation", text(u"Wygenerowanie potwierdzenia"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.GenerateConfirmation(id); }},
      {"GenerateKpokConfirmationByCarrier", text(u"Wygenerowanie potwierdzenia"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) {
         m.GenerateConfirmationByCarrier(KpokWithId(id));
       }},
      {"WithdrawKpok", text(u"Wycofanie karty"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.WithdrawKpok(id, {bwrMistake}, {}); }},
      {"RejectKpok", text(u"Odrzucenie karty"),
       [rejection](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.RejectKpok(id, rejection); }},
      {"ConfirmKpokReceive", text(u"Potwierdzenie przejęcia odpadów"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.ConfirmReceive(id, 1.5, {}); }},
      {"ConfirmKpokTransport", text(u"Potwierdzenie transportu"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) {
         // The municipal call needs a time as well as the id. A valid one is given, so only the id
         // is left to refuse.
         m.ConfirmTransport(id, Local(2024, 3, 5, 16));
       }},
      {"ReviseKpok", text(u"Korekta karty odrzuconej"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.ReviseKpok(KpokWithId(id)); }},
      {"GetKeok", text(u"Pobieranie karty ewidencji odpadów komunalnych"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.GetKeok(id); }},
      {"UpdateKeok", text(u"Zapis karty ewidencji odpadów komunalnych"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.UpdateKeok(KeokWithId(id)); }},
      {"DeleteKeok", text(u"Usunięcie karty ewidencji odpadów komunalnych"),
       [](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { m.DeleteKeok(id); }},
  };
  // The entry lists and deletes of the municipal record card, by kind.
  const struct {
    const char* Name;
    // The bare title; the loop below sets it between Polish quotation marks, once for the list and
    // once for the delete.
    const char16_t* Title;
    // Both return void, so the four list calls, whose results differ in type, fit one member and
    // their results are dropped.
    std::function<void(TBdoMunicipalApi&, const QString&)> List, Delete;
  } kinds[] = {
      {"KeokCollected", u"Odebrane odpady",
       [](TBdoMunicipalApi& m, const QString& id) { m.KeokCollected(id); },
       [](TBdoMunicipalApi& m, const QString& id) { m.DeleteKeokCollected(id); }},
      {"KeokReceived", u"Przyjęte odpady", [](TBdoMunicipalApi& m, const QString& id) { m.KeokReceived(id); },
       [](TBdoMunicipalApi& m, const QString& id) { m.DeleteKeokReceived(id); }},
      {"KeokTransferred", u"Przekazane odpady",
       [](TBdoMunicipalApi& m, const QString& id) { m.KeokTransferred(id); },
       [](TBdoMunicipalApi& m, const QString& id) { m.DeleteKeokTransferred(id); }},
      {"KeokProcessed", u"Przetwarzane odpady",
       [](TBdoMunicipalApi& m, const QString& id) { m.KeokProcessed(id); },
       [](TBdoMunicipalApi& m, const QString& id) { m.DeleteKeokProcessed(id); }},
  };
  // Adds two rows for each kind, so a new kind in the array is covered for listing and deleting at
  // once.
  for (const auto& kind : kinds) {
    const QString title = QString::fromUtf16(kind.Title);
    // The closure copies the inner function, since the array is gone once the table is returned.
    // For KeokCollected the operation becomes "Pobieranie wpisów „Odebrane odpady”".
    calls.push_back({kind.Name, QStringLiteral("Pobieranie wpisów „%1”").arg(title),
                     [list = kind.List](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { list(m, id); }});
    calls.push_back(
        {kind.Name, QStringLiteral("Usunięcie wpisu „%1”").arg(title),
         [remove = kind.Delete](TBdoApi&, TBdoMunicipalApi& m, const QString& id) { remove(m, id); }});
  }
  return calls;
}

// Adds nothing to the server fixture but a suite name of its own; the fake server and its settings
// come from the base.
class TBdoEmptyIdTest : public TBdoServerTest {};

} // namespace

TEST_F(TBdoEmptyIdTest, EveryCallOnARecordRefusesAnEmptyIdBeforeAnyRequest) {
  // The municipal client is given a pointer to this one. Declared first, it is destroyed last, so
  // the pointer holds for as long as the municipal client lives.
  TBdoApi api(Settings());
  TBdoMunicipalApi municipal(&api);
  const std::vector<TEmptyIdCall> calls = EmptyIdCalls();
  // Each row runs twice. QString() is null, while two blanks make a string that is neither null
  // nor empty, so a plain isEmpty() test would let the second through.
  for (const TEmptyIdCall& call : calls)
    for (const QString& id : {QString(), QStringLiteral("  ")}) {
      SCOPED_TRACE(std::string(call.Name) + " with the id \"" + S(id) + "\"");
      const EBdoError error = Raised<EBdoError>([&] { call.Call(api, municipal, id); });
      // Only the two ends of the message are pinned: the operation with "brak identyfikatora "
      // before, and the advice to refresh the list after. The words between them, which name the
      // record, are left open.
      EXPECT_TRUE(error.Message().startsWith(call.Operation + QStringLiteral(": brak identyfikatora ")))
          << S(error.Message());
      EXPECT_TRUE(error.Message().endsWith(u" w BDO - odśwież listę i spróbuj ponownie."))
          << S(error.Message());
      // Checked after each call and not once at the end, so the trace names the row that sent
      // something. The list is not cleared between rows, so later rows fail too and the first
      // failure is the one to look at.
      EXPECT_TRUE(Server.Requests().empty());
    }
}

} // namespace WASTRIX_TEST_UNIT
