// The index engine's process-wide state: the locales the system offers
// (InstalledLocales), and the hook through which a table opens its
// production index. StartIndexEngine sets both up; call it once before
// tables are opened (programs do so at start-up).
#pragma once

#include <cstdint>
#include <vector>

namespace dbf {

// The identifiers (LCIDs) of the locales the system offers, ascending.
const std::vector<uint32_t>& InstalledLocales();

void StartIndexEngine();

}  // namespace dbf
