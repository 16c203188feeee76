#pragma once

// The usual waste and municipal waste record cards of the card tests: code
// 15 01 01 in 2026 with a mass of 1.25 Mg, at the fixture's first place.

#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoMunicipal.h"

#include <string>

inline std::string AddSampleKeo(TFakeBdoCards& ACards, const std::string& ANumber = "1") {
  return ACards.AddKeo({{"Year", 2026},
                        {"CardNumber", "KEO/2026/" + ANumber},
                        {"WasteCodeId", 150101},
                        {"WasteCode", "15 01 01"},
                        {"IsWasteGenerating", true},
                        {"WasteMass", 1.25}},
                       TBdoWindowFixture::EupId);
}

inline std::string AddSampleKeok(TFakeBdoMunicipal& AMunicipal, const std::string& ANumber = "1") {
  return AMunicipal.AddKeok({{"Year", 2026},
                             {"CardNumber", "KEOK/2026/" + ANumber},
                             {"WasteCodeId", 150101},
                             {"WasteCode", "15 01 01"},
                             {"IsWasteCollecting", true},
                             {"WasteOriginTerytId", "1261011"},
                             {"InitialWasteMass", 1.25}},
                            TBdoWindowFixture::EupId);
}
