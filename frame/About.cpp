/*
 * Builds the whole dialog in code: the constructor creates and places the controls, fills them
 * from ProductInfo, wires the two links to OpenPage and the button to Button_CloseClick, then
 * registers a language hook and runs the language pass. FormShow runs that pass again and moves
 * the dialog to the middle of the primary screen. The layout is in fixed pixels, so a longer text
 * has to fit the rectangle given here.
 */
#include "frame/About.h"

#include <QGuiApplication>
#include <QScreen>

#include "frame/LanguageLoader.h"
#include "frame/ProductInfo.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/AppPaths.h"
#include "frame/OpenPage.h"

TForm_About* Form_About = nullptr;

namespace {

const QString Section = QStringLiteral("TForm_About");

// Both values are escaped so that a quote or ampersand cannot break the markup. They go into a
// single arg call because chained calls would take a "%2F" inside the target for the second place
// marker.
QString Link(const QString& target, const QString& text) {
  return QStringLiteral("<a href=\"%1\" style=\"color:#2f6fb5; text-decoration:none\">%2</a>")
      .arg(target.toHtmlEscaped(), text.toHtmlEscaped());
}

}  // namespace

TForm_About::TForm_About(QWidget* owner) : TForm(owner) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About Kelvaro"));
  setFixedSize(436, 236);

  // Made first, so that the controls created after it are stacked above the picture.
  Image_Background = Make<TImage>(QStringLiteral("Image_Background"), this);
  Image_Background->setGeometry(rect());
  Image_Background->SetPicture(QPixmap(ProgramFolder() + QStringLiteral("Skin/About.png")));

  const QString product = ProductInfo::Name + QLatin1Char(' ') + ProductInfo::Version;
  QFont productFont(QStringLiteral("Arial"));
  productFont.setPixelSize(20);
  productFont.setBold(true);
  auto makeLabel = [this](const QString& name, const QString& caption, int x, int y, int w, int h) {
    TLabel* label = Make<TLabel>(name, this);
    label->SetCaption(caption);
    label->setGeometry(x, y, w, h);
    return label;
  };
  // The white copy sits 3 pixels to the right of the black caption and 2 below it, and is made
  // before it so that the black text is drawn on top.
  Label_ProductShadow = makeLabel(QStringLiteral("Label_ProductShadow"), product, 153, 22, 260, 28);
  Label_ProductShadow->setFont(productFont);
  Label_ProductShadow->setStyleSheet(QStringLiteral("color: white;"));
  Label_Product = makeLabel(QStringLiteral("Label_Product"), product, 150, 20, 260, 28);
  Label_Product->setFont(productFont);
  Label_Product->setStyleSheet(QStringLiteral("color: black;"));

  Label_Build = makeLabel(QStringLiteral("Label_Build"), QStringLiteral("Build on ") + ProductInfo::BuildDate(), 150,
                          56, 260, 18);
  Label_International =
      makeLabel(QStringLiteral("Label_International"), QStringLiteral("International  Version"), 150, 74, 260, 18);
  Label_International->setStyleSheet(QStringLiteral("color: #d01c1c;"));

  Label_Home = makeLabel(QStringLiteral("Label_Home"), QStringLiteral("Home :"), 150, 102, 64, 18);
  Label_HomeLink = makeLabel(QStringLiteral("Label_HomeLink"), Link(ProductInfo::HomePage, ProductInfo::HomePage),
                             214, 102, 210, 18);
  Label_Contact = makeLabel(QStringLiteral("Label_Contact"), QStringLiteral("Contact :"), 150, 120, 64, 18);
  Label_ContactLink =
      makeLabel(QStringLiteral("Label_ContactLink"),
                Link(QStringLiteral("mailto:") + ProductInfo::ContactAddress, ProductInfo::ContactAddress), 214, 120,
                210, 18);
  // QLabel emits linkActivated only while it does not open links itself, which is its default. The
  // handler gets the href, "mailto:" included, not the visible text.
  for (TLabel* link : {Label_HomeLink, Label_ContactLink}) {
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QLabel::linkActivated, this, [](const QString& target) { OpenPage(target); });
  }

  Bevel1 = Make<TPanel>(QStringLiteral("Bevel1"), this);
  Bevel1->setGeometry(150, 148, 270, 1);
  Bevel1->setStyleSheet(QStringLiteral("background: black;"));
  Label_Company = makeLabel(QStringLiteral("Label_Company"), ProductInfo::Company, 150, 156, 270, 18);
  Label_CompanyHome = makeLabel(QStringLiteral("Label_CompanyHome"), ProductInfo::HomePage, 150, 174, 270, 18);
  Label_CompanyHome->setStyleSheet(QStringLiteral("color: #51606f;"));

  Button_Close = Make<TsuiButton>(QStringLiteral("Button_Close"), this);
  Button_Close->SetCaption(QStringLiteral("Close"));
  Button_Close->setGeometry(344, 200, 80, 26);
  connect(Button_Close, &QAbstractButton::clicked, this, [this] { Button_CloseClick(); });
  SetCancelButton(Button_Close);

  // Registered before the pass below, so that the first pass can already use it. Text 312 needs a
  // %1 for the build date; without one the date is lost.
  SetLanguagePassHook(Section, [](TForm* form) {
    auto* about = qobject_cast<TForm_About*>(form);
    if (!about) return;
    about->setWindowTitle(GetLangText(311));
    about->Label_Build->SetCaption(GetLangText(312).arg(ProductInfo::BuildDate()));
  });
  ApplyLanguageToForm(this, Section);
}

void TForm_About::Button_CloseClick() { SetModalResult(mrOk); }

void TForm_About::FormShow() {
  // For a 1920 x 1040 area at the origin the two centres are (959, 519) and (217, 117), so the
  // form goes to (742, 402). Without a screen it keeps its position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ApplyLanguageToForm(this, Section);
}
