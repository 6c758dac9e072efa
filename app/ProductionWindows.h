#pragma once
// The production windows as the clip list and the menu designer reach them.

#include "authoring/ProductionWindows.h"

class TProgramProductionWindows : public TProductionWindows {
 public:
  bool PrepareDiscBuilder(int target) override;
  int ShowDiscBuilder(int menuLanguage, bool withMenus) override;
  bool PrepareConvert(bool withMenus, int target) override;
  int ShowConvert(bool menuCreator, int menuLanguage) override;
  bool ReleaseAuthoringThread() override;
};
