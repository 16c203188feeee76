// Filling the transfer card list: 10,000 cards read from a sequence of 200
// search pages and shown in the list window's grid, against the bare reading
// of the same pages with the register client. The pages come from a
// transport in memory, so both sides parse the same answers.

#include "uBdoApi.h"
#include "uBdoKpoListForm.h"
#include "uBdoRepository.h"
#include "uBdoTransport.h"
#include "uBenchKit.h"
#include "uCompany.h"
#include "uCompanyRepository.h"
#include "uDbConnection.h"
#include "uDbMigrations.h"
#include "uProgramMigrations.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// SearchPage writes one page as JSON text, TPageTransport hands the pages out in place of a
// network, and TBenchGround sets up a SQLite database with a company and its settings for a
// context that uses this transport. Both benchmarks draw on the same ground, so they differ only
// in what is done with the cards. These two constants fix the list at 10,000 cards, and both loops
// check that number.
constexpr int PageSize = 50;
constexpr int Pages = 200;

// Pages count from 1 and n runs on across them: item 4 of page 3 is 2 * 50 + 4 = 104, with an id
// starting "00000104". An id has 36 characters, so the buffer of 40 holds it with its end mark.
// Odd cards are approved, and every third has no real transport time.
std::string SearchPage(int page) {
  TBdoJson list = TBdoJson::array();
  for (int i = 0; i < PageSize; ++i) {
    const int n = (page - 1) * PageSize + i;
    char id[40];
    std::snprintf(id, sizeof id, "%08d-0b3d-4c5e-9f70-1a2b3c4d5e6f", n);
    list.push_back({{"KpoId", id},
                    {"CardNumber", "KPO/00012345/2026/" + std::to_string(n)},
                    {"CardStatusCodeName", n % 2 ? "APPROVED" : "RECEIVE_CONFIRMATION"},
                    {"CardStatus", n % 2 ? "Zatwierdzona" : "Potwierdzenie przejęcia"},
                    {"SenderName", "Zakład Gospodarki Komunalnej Sp. z o.o."},
                    {"ReceiverName", "Przedsiębiorstwo Utylizacji Odpadów S.A."},
                    {"WasteCode", "15 01 01"},
                    {"WasteCodeDescription", "Opakowania z papieru i tektury"},
                    {"VehicleRegNumber", "KR 12345"},
                    {"PlannedTransportTime", "2026-03-05T14:30:00.000+01:00"},
                    {"RealTransportTime", n % 3 ? TBdoJson("2026-03-05T15:10:00.000+01:00") : TBdoJson()},
                    {"KpoLastModifiedAt", "2026-03-06T09:00:12.345+01:00"}});
  }
  // The totals are the same on every page; HasNextPage turns false only on page 200.
  const TBdoJson answer{{"Items", list},
                        {"PageNumber", page},
                        {"TotalPagesNumber", Pages},
                        {"TotalResultNumber", Pages * PageSize},
                        {"HasNextPage", page < Pages}};
  return answer.dump();
}

// Answers the token request, the search pages in order, and every card read
// with 404 (the details line stays empty; one read per fill).
class TPageTransport : public IBdoTransport {
public:
  // All pages are written here in advance, so that the timed loops do not pay for making the JSON.
  TPageTransport() {
    for (int page = 1; page <= Pages; ++page)
      FPages.push_back(QString::fromStdString(SearchPage(page)));
  }
  // The address alone selects the answer. The search test comes first, so an address holding both
  // parts gets a page; one holding neither gets the token.
  TBdoHttpResponse Execute(const TBdoHttpRequest& ARequest) override {
    TBdoHttpResponse response;
    response.StatusCode = 200;
    if (ARequest.Url.contains(QStringLiteral("/search"))) {
      // Expects the body to have no space after the colon. Without a match the captured text is
      // empty, toInt gives 0 and the clamp below turns it into page 1.
      static const QRegularExpression index(QStringLiteral("\"Index\":(\\d+)"));
      const int page = index.match(ARequest.Body).captured(1).toInt();
      // Index 200 takes element 199, and anything higher takes it too.
      response.Body = FPages[static_cast<std::size_t>(std::clamp(page, 1, Pages) - 1)];
    } else if (ARequest.Url.contains(QStringLiteral("/card"))) {
      response.StatusCode = 404;
    } else {
      response.Body = QStringLiteral(R"({"AccessToken":"bench","ExpiresIn":3600})");
    }
    return response;
  }

private:
  std::vector<QString> FPages;
};

struct TBenchGround {
  TBenchGround() {
    const QString file = QString::fromStdString(BenchRoot()) + QStringLiteral("/kpo_list.db");
    // A file left by an earlier run would bring its old company and settings along, so each run
    // starts with a new one.
    QFile::remove(file);
    Db = std::make_unique<TDbConnection>();
    TDbConnectSettings settings;
    settings.Provider = QStringLiteral("SQLite");
    settings.Database = file;
    settings.Options = {QStringLiteral("SQLite.ForceCreateDatabase=True")};
    Db->SetSettings(settings);
    Db->Connect();
    RegisterProgramMigrations(TDbMigrator::Global());
    Repo = std::make_unique<TBdoRepository>(Db.get());
    Repo->CreateSchema();
    InitCompany(Company, ckBusiness);
    Company.ShortName = QStringLiteral("Alfa");
    Company.Name = QStringLiteral("Alfa Sp. z o.o.");
    Company.Nip = QStringLiteral("1234563218");
    Repo->Companies().Save(Company);
    TBdoSettings s;
    // The settings are tied to the company by its Id, read only after Save has run.
    s.CompanyId = Company.Id;
    s.Environment = beTest;
    s.ClientId = QStringLiteral("2f6c1a4e-0b3d-4c5e-9f70-1a2b3c4d5e6f");
    s.ClientSecret = QStringLiteral("sekret");
    s.EupId = QStringLiteral("7d1e2f30-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
    s.EupName = QStringLiteral("Zakład główny");
    s.BdoCompanyId = QStringLiteral("c0ffee00-1111-4222-8333-944445555666");
    Repo->SaveSettings(s, QStringLiteral("bench"));
    Context = TBdoContext::Make(Repo.get(), Company, QStringLiteral("bench"), TBdoAccess::Full(),
                                std::make_shared<TPageTransport>());
  }
  // The order matters for destruction, which runs backwards: the repository holds a plain pointer
  // to the connection, and the context was made with one to the repository.
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TBdoRepository> Repo;
  TCompany Company;
  TBdoContext Context;
};

// Built at the first call and then shared. Both benchmarks call it before their loops, so the
// setup is not timed.
TBenchGround& Ground() {
  static TBenchGround ground;
  return ground;
}

void BM_KpoBareReading(benchmark::State& state) {
  std::unique_ptr<TBdoApi> api = Ground().Context.CreateApi();
  // The transport ignores the filter and looks only at the page index, so the year does not change
  // which cards come back.
  TBdoKpoFilter filter = TBdoKpoFilter::ForYear(2026);
  for (auto _ : state) {
    TBdoList<TBdoKpo> list = api->SearchAllKpo(bcrSender, filter);
    // A reading that stopped early would look fast and make the comparison worthless.
    if (list.Items.size() != Pages * PageSize)
      state.SkipWithError("not every card was read");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_KpoBareReading)->Unit(benchmark::kMillisecond);

void BM_KpoListFill(benchmark::State& state) {
  // The window is built and shown once; the loop times only the loading of the cards.
  TfrmBdoKpoList list(nullptr, Ground().Context, QDate(2026, 3, 10), false);
  list.show();
  for (auto _ : state) {
    if (!list.Core().LoadCards(QString()) || list.Core().Items().size() != Pages * PageSize)
      state.SkipWithError("the list was not filled");
  }
}
BENCHMARK(BM_KpoListFill)->Unit(benchmark::kMillisecond);

// If the bare reading takes 400 ms, filling the list may take 600 ms.
const bool Ratio = (BenchRatio("BM_KpoListFill", "BM_KpoBareReading", 1, 1.5,
                               "10,000 cards from 200 pages into the grid, beside the bare reading"),
                    true);

} // namespace
