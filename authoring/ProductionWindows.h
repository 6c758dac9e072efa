#pragma once
// The production windows as the clip list and the menu designer open them. The program fills
// this in at start-up; without it no production window can be opened (Prepare answers false).

class TProductionWindows {
 public:
  virtual ~TProductionWindows() = default;
  // The disc builder for the target; false when its burner side cannot be used.
  virtual bool PrepareDiscBuilder(int target) = 0;
  virtual int ShowDiscBuilder(int menuLanguage, bool withMenus) = 0;
  virtual bool PrepareConvert(bool withMenus, int target) = 0;
  // The menu creator authors existing VOB files: its window hides the engine choice.
  virtual int ShowConvert(bool menuCreator, int menuLanguage) = 0;
  // Ends the authoring thread, if one is left; true when there was one.
  virtual bool ReleaseAuthoringThread() = 0;
};

void SetProductionWindows(TProductionWindows* windows);
TProductionWindows* ProductionWindows();
