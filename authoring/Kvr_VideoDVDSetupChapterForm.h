#pragma once
// The chapter editor: the chapter start times of one clip, edited by hand on a copy; the caller
// takes ChapterCount and ChapterSeconds after mrOk.

#include <vector>

#include "platform/forms/Form.h"

class TLabel;
class TsuiButton;
class TsuiImageButton;
class TsuiListBox;
class TsuiSkinForm;
class TsuiSpinEdit;

class TKvr_Video_DVD_Setup_Chapter_Form : public TForm {
  Q_OBJECT

 public:
  static constexpr int MaxChapters = 12;
  // A deleted slot sorts after every real time: one more than the seconds of a day.
  static constexpr int RemovedSlot = 86401;

  explicit TKvr_Video_DVD_Setup_Chapter_Form(QWidget* owner = nullptr);

  // Fills the table and the list from the clip's chapter page.
  void LoadClipChapters(int index);

  int ChapterClipIndex = -1;
  // Whole seconds, ascending; slots 0 .. ChapterCount - 1 are used. Always MaxChapters slots.
  std::vector<int> ChapterSeconds = std::vector<int>(MaxChapters, 0);
  int ChapterCount = 0;

  TsuiSkinForm* suiSkinForm1;
  TLabel* Label1;
  TsuiListBox* suiListBox_Time;
  TLabel* Label2;
  TLabel* Label3;
  TsuiSpinEdit* suiSpinEdit_Hour;
  TLabel* Label5;
  TsuiSpinEdit* suiSpinEdit_Min;
  TLabel* Label4;
  TsuiSpinEdit* suiSpinEdit_Sec;
  TsuiButton* suiButton_Insert;
  TsuiButton* suiButton_Modify;
  TsuiButton* suiButton_Delete;
  TsuiImageButton* suiImageButton2;
  TsuiImageButton* suiImageButton1;
  TsuiImageButton* suiImageButton_Close;

  void suiListBox_TimeClick();
  void suiButton_InsertClick();
  void suiButton_ModifyClick();
  void suiButton_DeleteClick();

 protected:
  void FormShow() override;

 private:
  int EnteredSeconds() const;
  // False (after the message) when t lies outside the clip's trim points or a chapter starts at t.
  bool AcceptTime(int t);
  void SortAndShow(int selectTime);
  void ResetSpinEdits();
};

extern TKvr_Video_DVD_Setup_Chapter_Form* Kvr_Video_DVD_Setup_Chapter_Form;
