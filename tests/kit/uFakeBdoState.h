#pragma once
// The fake register's whole state as a value: its transfer cards, record
// cards with their entries, and annual reports, each with every member a
// window could change, so a test takes it before and after a user's work and
// compares the two (the difference names each member path with its value
// before and after).

#include "uFakeBdoServer.h"

#include <string>
#include <vector>

class TFakeBdoCards;
class TFakeBdoMunicipal;
class TFakeBdoReports;

// One member that differs: its path ("$.Kpo[<id>].WasteMass") and its value
// before and after, as JSON text ("(brak)" when the member is not there).
struct TFakeStateChange {
  std::string Path;
  std::string Before;
  std::string After;
};

class TFakeRegisterState {
public:
  // The state of the parts the test installed; a part not given is empty.
  static TFakeRegisterState Take(const TFakeBdoCards* cards, const TFakeBdoMunicipal* municipal = nullptr,
                                 const TFakeBdoReports* reports = nullptr);

  const TFakeJson& Value() const { return FValue; }
  bool operator==(const TFakeRegisterState& other) const { return FValue == other.FValue; }

  // The members that differ in `after`, in member order.
  std::vector<TFakeStateChange> ChangesTo(const TFakeRegisterState& after) const;
  // The same, leaving out members whose path ends in one of `allowed` (the
  // members a step itself must change: ".CardStatusCodeName", ...).
  std::vector<TFakeStateChange> ChangesTo(const TFakeRegisterState& after,
                                          const std::vector<std::string>& allowed) const;
  // One line per change: "path: before -> after"; empty for none.
  static std::string Describe(const std::vector<TFakeStateChange>& changes);

private:
  TFakeJson FValue = TFakeJson::object();
};
