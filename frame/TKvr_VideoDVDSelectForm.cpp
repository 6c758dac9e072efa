/*
 * Lets the user pick one of three disc targets, with captions and descriptions chosen by Mode.
 * Target holds the choice, 1 to 3, or 0 once the window is cancelled. Clicking a picture or its
 * small button moves the marker and sets Target; hovering only changes the description in Memo1,
 * and moving over the window's background brings back that of the chosen target. Mode must be set
 * before the window is shown, because FormShow reads it to pick the texts and resets the choice to
 * 1.
 */
#include "frame/TKvr_VideoDVDSelectForm.h"

#include <QMouseEvent>

#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/win/AppPaths.h"

TKvr_Video_DVD_Select_Form* Kvr_Video_DVD_Select_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Select_Form");

// Indexed by target, 1 to 3; entry 0 only fills the place so that no index needs shifting.
constexpr int MarkerLeft[4] = {96, 96, 274, 451};
constexpr int MarkerTop = 192;

}  // namespace

// The row is the mode and the column the target, with column 0 empty. Only row 0 is used here, for
// the labels' first captions; FormShow replaces them with numbered texts.
const QString TKvr_Video_DVD_Select_Form::TargetCaptions[3][4] = {
    {QString(), QStringLiteral("DVD Disc"), QStringLiteral("SVCD Disc"), QStringLiteral("VCD Disc")},
    {QString(), QStringLiteral("VOB - DVD Files"), QStringLiteral("MPG2 - SVCD Files"), QStringLiteral("MPG1 - VCD Files")},
    {QString(), QStringLiteral("Burn DVD Disc"), QStringLiteral("Burn SVCD Disc"), QStringLiteral("Burn VCD Disc")},
};

// The descriptions have the same layout as TargetCaptions: mode first, then target. These built-in
// texts stand only until the language hook calls LoadTargetDescriptions, which overwrites all
// nine.
TKvr_Video_DVD_Select_Form::TKvr_Video_DVD_Select_Form(QWidget* owner)
    : TForm(owner),
      TargetDescriptions{
          {QString(),
           QStringLiteral("Output for DVD Disc format. Kelvaro will convert the source video clips and the burn it to "
                          "blank DVD Disc, so that you can play the DVD Disc with your home DVD player."),
           QStringLiteral("Output for SVCD Disc format. Kelvaro will convert the source video clips and the burn it to "
                          "blank CD Disc, so that you can play the SVCD Disc with your home DVD or VCD player."),
           QStringLiteral("Output for VCD Disc format. Kelvaro will convert the source video clips and the burn it to "
                          "blank VCD Disc, so that you can play the VCD Disc with your home DVD or VCD player.")},
          {QString(),
           QStringLiteral("Output for DVD format(*.VOB files). Kelvaro will convert all the source video clips to the "
                          "DVD format."),
           QStringLiteral("Output for SVCD format(*.mpg compatible Mpeg2 files). Kelvaro will convert all the source "
                          "video clips to the SVCD format."),
           QStringLiteral("Output for VCD format(*.mpg compatible Mpeg1 files). Kelvaro will convert all the source "
                          "video clips to the VCD format.")},
          {QString(),
           QStringLiteral("Burn exist VOB files to blank DVD disc, so that you can play the DVD disc with your home DVD "
                          "player."),
           QStringLiteral("Burn exist SVCD compatible Mpeg2 files to blank CD disc, so that you can play the SVCD disc "
                          "with your home DVD and VCD player."),
           QStringLiteral("Burn exist VCD compatible Mpeg1 files to blank CD disc, so that you can play the VCD disc "
                          "with your home DVD and VCD player.")},
      } {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(567, 400);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(QStringLiteral("Select a Target"));
  suiSkinForm1->OnMouseMove = [this](QMouseEvent* e) { suiSkinForm1MouseMove(e); };
  QWidget* frame = suiSkinForm1;

  suiImageButton_Close = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Close"), frame),
                                          QRect(539, 5, 20, 20), QStringLiteral("SelectClose.png"), 3);
  SetHint(suiImageButton_Close, QStringLiteral("Close"), true);

  // This and the tables below are indexed by target as well, so entry 0 is a filler in each and
  // the loops run from 1 to 3.
  const QString pictures[4] = {QString(), QStringLiteral("SelectDVD.png"), QStringLiteral("SelectSVCD.png"),
                               QStringLiteral("SelectVCD.png")};
  const int pictureLeft[4] = {0, 56, 232, 408};
  const int labelLeft[4] = {0, 35, 211, 391};
  const int buttonLeft[4] = {0, 97, 274, 451};
  // Addresses of the members, so that the loop can store each new button in its own named field.
  TsuiImageButton** selects[4] = {nullptr, &suiImageButton_SelectDVD, &suiImageButton_SelectSVCD, &suiImageButton_SelectVCD};
  const QString selectNames[4] = {QString(), QStringLiteral("suiImageButton_SelectDVD"),
                                  QStringLiteral("suiImageButton_SelectSVCD"), QStringLiteral("suiImageButton_SelectVCD")};
  TLabel** labels[4] = {nullptr, &Label_DVD, &Label_SVCD, &Label_VCD};
  const QString labelNames[4] = {QString(), QStringLiteral("Label_DVD"), QStringLiteral("Label_SVCD"), QStringLiteral("Label_VCD")};
  TsuiImageButton** smalls[4] = {nullptr, &suiImageButton3, &suiImageButton4, &suiImageButton5};
  const QString smallNames[4] = {QString(), QStringLiteral("suiImageButton3"), QStringLiteral("suiImageButton4"),
                                 QStringLiteral("suiImageButton5")};

  for (int t = 1; t <= 3; ++t) {
    *selects[t] = PlaceImageButton(Make<TsuiImageButton>(selectNames[t], frame), QRect(pictureLeft[t], 50, 108, 108),
                                   pictures[t], 3);
    TLabel* label = Make<TLabel>(labelNames[t], frame);
    label->setGeometry(labelLeft[t], 168, 150, 18);
    label->setAlignment(Qt::AlignCenter);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->SetCaption(TargetCaptions[0][t]);
    *labels[t] = label;
  }
  // The three small buttons sit under the labels and make the same choice as the pictures above
  // them.
  for (int t = 1; t <= 3; ++t)
    *smalls[t] = PlaceImageButton(Make<TsuiImageButton>(smallNames[t], frame), QRect(buttonLeft[t], 191, 26, 26),
                                  QStringLiteral("SelectChoice.png"), 2);

  // The marker shows the chosen target by lying over its small button. It is created after the
  // small buttons because Qt stacks later siblings on top. It starts at target 1, as FormShow also
  // places it.
  suiImageButton6 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton6"), frame),
                                     QRect(MarkerLeft[1], MarkerTop, 26, 26), QStringLiteral("SelectMarker.png"), 1);
  // The plain arrow, since the marker has no click handler.
  suiImageButton6->setCursor(Qt::ArrowCursor);

  Memo1 = Make<TsuiMemo>(QStringLiteral("Memo1"), frame);
  Memo1->setGeometry(27, 239, 514, 79);
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  // The memo only displays text: it takes no focus and allows no selection, while a description
  // too long for its height can still be scrolled.
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setTextInteractionFlags(Qt::NoTextInteraction);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setStyleSheet(QStringLiteral(
      "TsuiMemo { border: none; border-radius: 4px; background: #dde3ea; color: #1b2a3a; padding: 6px 8px; }"));

  suiImageButton2 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton2"), frame),
                                     QRect(339, 342, 96, 30), QStringLiteral("SelectButton.png"), 4);
  suiImageButton2->SetCaption(QStringLiteral("OK"));
  suiImageButton1 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton1"), frame),
                                     QRect(445, 342, 96, 30), QStringLiteral("SelectButton.png"), 4);
  suiImageButton1->SetCaption(QStringLiteral("Cancel"));

  // The picture and the small button of a target have separate handlers that end in the same
  // ChooseTarget call.
  connect(suiImageButton_SelectDVD, &QAbstractButton::clicked, this, [this] { suiImageButton_SelectDVDClick(); });
  connect(suiImageButton_SelectSVCD, &QAbstractButton::clicked, this, [this] { suiImageButton_SelectSVCDClick(); });
  connect(suiImageButton_SelectVCD, &QAbstractButton::clicked, this, [this] { suiImageButton_SelectVCDClick(); });
  connect(suiImageButton3, &QAbstractButton::clicked, this, [this] { suiImageButton3Click(); });
  connect(suiImageButton4, &QAbstractButton::clicked, this, [this] { suiImageButton4Click(); });
  connect(suiImageButton5, &QAbstractButton::clicked, this, [this] { suiImageButton5Click(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { suiImageButton2Click(); });
  connect(suiImageButton_Close, &QAbstractButton::clicked, this, [this] { suiImageButton_CloseClick(); });
  SetCancelButton(suiImageButton_Close);
  // Hovering goes through OnMouseMove callbacks, which can fire many times over one button;
  // HoverTarget drops the repeats.
  suiImageButton_SelectDVD->OnMouseMove = [this](QMouseEvent* e) { suiImageButton_SelectDVDMouseMove(e); };
  suiImageButton_SelectSVCD->OnMouseMove = [this](QMouseEvent* e) { suiImageButton_SelectSVCDMouseMove(e); };
  suiImageButton_SelectVCD->OnMouseMove = [this](QMouseEvent* e) { suiImageButton_SelectVCDMouseMove(e); };
  suiImageButton3->OnMouseMove = [this](QMouseEvent* e) { suiImageButton3MouseMove(e); };
  suiImageButton4->OnMouseMove = [this](QMouseEvent* e) { suiImageButton4MouseMove(e); };
  suiImageButton5->OnMouseMove = [this](QMouseEvent* e) { suiImageButton5MouseMove(e); };

  // Registered before the first ApplyLanguageToForm below, so that this pass already runs it. It
  // captures nothing and finds the window through its argument, so the hook holds no pointer to a
  // particular window.
  SetLanguagePassHook(Section, [](TForm* form) {
    auto* select = qobject_cast<TKvr_Video_DVD_Select_Form*>(form);
    // A form of another class has none of the members used below.
    if (!select) return;
    select->LoadTargetDescriptions();
    ApplyLanguageToSkinForm(Section, select->suiSkinForm1);
    // Only the buttons that carry a caption or a hint are listed; the pictures and small buttons
    // have no text to replace.
    ApplyLanguageToImageButtons(Section, {select->suiImageButton_Close, select->suiImageButton2, select->suiImageButton1});
  });
  ApplyLanguageToForm(this, Section);
}

void TKvr_Video_DVD_Select_Form::LoadTargetDescriptions() {
  for (int mode = 0; mode < 3; ++mode)
    for (int target = 1; target <= 3; ++target)
      TargetDescriptions[mode][target] = GetLangText(204 + 3 * mode + (target - 1));
}

// Needs Mode from 0 to 2 and target from 1 to 3, as both index the table directly. It does not
// touch Target, which is why hovering can use it without changing the choice.
void TKvr_Video_DVD_Select_Form::ShowDescription(int target) {
  Memo1->Clear();
  Memo1->Add(TargetDescriptions[Mode][target]);
  // Exactly one flag is left set, the one for the text now in the memo; the mouse handlers rely on
  // this to see whether a refill is needed.
  for (int t = 1; t <= 3; ++t) DescriptionShown[t] = t == target;
}

// Moves the marker sideways only and shows the description at once, even when it is already on
// display.
void TKvr_Video_DVD_Select_Form::ChooseTarget(int target) {
  Target = target;
  suiImageButton6->move(MarkerLeft[target], suiImageButton6->y());
  ShowDescription(target);
}

void TKvr_Video_DVD_Select_Form::HoverTarget(int target) {
  // Refilling the memo at each mouse move would redo the same text and undo any scrolling in it.
  if (!DescriptionShown[target]) ShowDescription(target);
}

void TKvr_Video_DVD_Select_Form::FormShow() {
  // Comes first: the language pass reloads the descriptions that ShowDescription reads, and it may
  // set the labels' captions, which the lines at the end must override for the present mode.
  ApplyLanguageToForm(this, Section);
  // Each show starts from target 1, whatever was chosen or cancelled the last time.
  Target = 1;
  suiImageButton6->move(MarkerLeft[1], MarkerTop);
  ShowDescription(1);
  // The task's captions for the three targets: numbered texts 314 .. 322.
  Label_DVD->SetCaption(GetLangText(314 + 3 * Mode));
  Label_SVCD->SetCaption(GetLangText(315 + 3 * Mode));
  Label_VCD->SetCaption(GetLangText(316 + 3 * Mode));
}

// Only OK keeps the choice: a close by the window manager counts as Cancel.
void TKvr_Video_DVD_Select_Form::FormClose(TCloseAction&) {
  // After closing, Target is thus 0 for no choice, or 1 to 3 after OK.
  if (ModalResult() != mrOk) Target = 0;
}

void TKvr_Video_DVD_Select_Form::suiImageButton_SelectDVDClick() { ChooseTarget(1); }
void TKvr_Video_DVD_Select_Form::suiImageButton_SelectSVCDClick() { ChooseTarget(2); }
void TKvr_Video_DVD_Select_Form::suiImageButton_SelectVCDClick() { ChooseTarget(3); }
void TKvr_Video_DVD_Select_Form::suiImageButton3Click() { ChooseTarget(1); }
void TKvr_Video_DVD_Select_Form::suiImageButton4Click() { ChooseTarget(2); }
void TKvr_Video_DVD_Select_Form::suiImageButton5Click() { ChooseTarget(3); }

// Target is left alone here: it already holds the last choice, or 1 from FormShow when nothing was
// clicked.
void TKvr_Video_DVD_Select_Form::suiImageButton2Click() { SetModalResult(mrOk); }

void TKvr_Video_DVD_Select_Form::suiImageButton1Click() {
  // Cleared before close(), so the choice is already gone when the closing code runs.
  Target = 0;
  close();
}

void TKvr_Video_DVD_Select_Form::suiImageButton_CloseClick() {
  Target = 0;
  close();
}

// Hovering over a picture or its small button previews that target's description; the marker and
// Target stay as they are.
void TKvr_Video_DVD_Select_Form::suiImageButton_SelectDVDMouseMove(QMouseEvent*) { HoverTarget(1); }
void TKvr_Video_DVD_Select_Form::suiImageButton_SelectSVCDMouseMove(QMouseEvent*) { HoverTarget(2); }
void TKvr_Video_DVD_Select_Form::suiImageButton_SelectVCDMouseMove(QMouseEvent*) { HoverTarget(3); }
void TKvr_Video_DVD_Select_Form::suiImageButton3MouseMove(QMouseEvent*) { HoverTarget(1); }
void TKvr_Video_DVD_Select_Form::suiImageButton4MouseMove(QMouseEvent*) { HoverTarget(2); }
void TKvr_Video_DVD_Select_Form::suiImageButton5MouseMove(QMouseEvent*) { HoverTarget(3); }

void TKvr_Video_DVD_Select_Form::suiSkinForm1MouseMove(QMouseEvent*) {
  // The pointer has left the buttons for the background, so a preview gives way to the chosen
  // target's text. The range test keeps a cancelled Target of 0 from picking the empty entry, and
  // the flag avoids a refill at every move.
  if (Target >= 1 && Target <= 3 && !DescriptionShown[Target]) ShowDescription(Target);
}
