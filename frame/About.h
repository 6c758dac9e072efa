/*
 * Declares a dialog whose control pointers have no initial value here; the constructor assigns
 * them all, so they are usable only once it has run.
 */
#pragma once
// The about box: product, version, build date, the maker's addresses.

#include "platform/forms/Form.h"

class TImage;
class TLabel;
class TPanel;
class TsuiButton;

class TForm_About : public TForm {
  Q_OBJECT

 public:
  explicit TForm_About(QWidget* owner = nullptr);

  TImage* Image_Background;
  TLabel* Label_ProductShadow;
  TLabel* Label_Product;
  TLabel* Label_Build;
  TLabel* Label_International;
  TLabel* Label_Home;
  TLabel* Label_HomeLink;
  TLabel* Label_Contact;
  TLabel* Label_ContactLink;
  TPanel* Bevel1;
  TLabel* Label_Company;
  TLabel* Label_CompanyHome;
  TsuiButton* Button_Close;

  void Button_CloseClick();

 protected:
  // Centres the form and repeats the language pass that the constructor ran.
  void FormShow() override;
};

extern TForm_About* Form_About;
