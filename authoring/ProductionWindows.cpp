/*
 * Keeps one unowned pointer, null until set, and hands it out as it is.
 */
#include "authoring/ProductionWindows.h"

namespace {
TProductionWindows* g_productionWindows = nullptr;
}  // namespace

void SetProductionWindows(TProductionWindows* windows) { g_productionWindows = windows; }
TProductionWindows* ProductionWindows() { return g_productionWindows; }
