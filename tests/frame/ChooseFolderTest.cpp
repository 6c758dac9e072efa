/*
 * Checks a folder chooser: how its option setters change one another, which dialog flags result,
 * and how Execute sends a request to a dialog function and takes over the answer. That function is
 * shared by all choosers, so the fixture swaps in a test function and puts the previous one back
 * afterwards. A request carries owner, title, flags, start folder and a callback, and an accepted
 * answer updates the folder and display name. Callbacks reach the chooser constructed last, not
 * the one being executed, so the order of construction matters.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "frame/fsChooseFolder.h"

namespace {

// The expected rows below are filled by position, so the order of the fields must stay as it is:
// status, new dialog, callback, below-domain, computers only.
struct Options {
  bool ShowStatus, NewUI, HandleCallBack, NoNetWork, OnlyComputer;
  bool operator==(const Options&) const = default;
};

Options OptionsOf(const TfsChooseFolder& c) {
  return {c.ShowStatus(), c.NewUI(), c.HandleCallBack(), c.NoNetWork(), c.OnlyComputer()};
}

// googletest uses this operator to print both sides of a failed comparison in readable form.
std::ostream& operator<<(std::ostream& os, const Options& o) {
  return os << "status " << o.ShowStatus << " newUI " << o.NewUI << " callback " << o.HandleCallBack << " noNet "
            << o.NoNetWork << " computer " << o.OnlyComputer;
}

TEST(ChooseFolder, OptionSettersKeepTheOptionsConsistent) {
  struct Step {
    void (TfsChooseFolder::*Setter)(bool);
    bool Value;
    // Holds all five options and not only the one being set, so that a side effect on another
    // option is caught.
    Options After;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
  };
  using C = TfsChooseFolder;
  const Case cases[] = {
      {"status switches the new dialog on; new dialog off clears status",
       {{&C::SetShowStatus, true, {true, true, false, false, false}},
        {&C::SetNewUI, false, {false, false, false, false, false}}}},
      {"computers only clears the new dialog and with it the status",
       {{&C::SetShowStatus, true, {true, true, false, false, false}},
        {&C::SetOnlyComputer, true, {false, false, false, false, true}}}},
      {"below-domain clears the new dialog, the new dialog clears it back",
       {{&C::SetNoNetWork, true, {false, false, false, true, false}},
        {&C::SetNewUI, true, {false, true, false, false, false}}}},
      {"callback switches the new dialog on and stays when it goes off",
       {{&C::SetHandleCallBack, true, {false, true, true, false, false}},
        {&C::SetNewUI, false, {false, false, true, false, false}}}},
      {"new dialog set to its own value changes nothing",
       {{&C::SetOnlyComputer, true, {false, false, false, false, true}},
        {&C::SetNewUI, false, {false, false, false, false, true}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TfsChooseFolder chooser;
    EXPECT_EQ(OptionsOf(chooser), (Options{false, false, false, false, false}));
    // The state is compared after each step, since the second setter depends on what the first one
    // switched on or off.
    for (const Step& s : c.Steps) {
      (chooser.*s.Setter)(s.Value);
      EXPECT_EQ(OptionsOf(chooser), s.After);
    }
  }
}

TEST(ChooseFolder, FlagsFollowTheOptions) {
  TfsChooseFolder chooser;
  EXPECT_EQ(chooser.Flags(), BIF_VALIDATE);
  chooser.SetShowStatus(true);
  // ShowStatus also turns NewUI on, so one call adds three flags.
  EXPECT_EQ(chooser.Flags(), BIF_VALIDATE | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_STATUSTEXT);
  chooser.SetOnlyComputer(true);
  chooser.SetNoNetWork(true);
  // OnlyComputer clears NewUI and the status with it, so their flags are gone, while the
  // below-domain option can be combined with it.
  EXPECT_EQ(chooser.Flags(), BIF_VALIDATE | BIF_BROWSEFORCOMPUTER | BIF_DONTGOBELOWDOMAIN);
}

// Installs a dialog function for one test.
class ChooseFolderDialog : public ::testing::Test {
 protected:
  // Call this once per test at most: a second call would save the first test function as the
  // previous one and leave it installed.
  void Answer(std::function<TFolderDialogAnswer(const TFolderDialogRequest&)> f) {
    FPrevious = TfsChooseFolder::SetDialogFunction(std::move(f));
    FInstalled = true;
  }
  ~ChooseFolderDialog() override {
    if (FInstalled) TfsChooseFolder::SetDialogFunction(FPrevious);
  }

  QWidget Owner;

 private:
  TFolderDialogFunction FPrevious;
  // Kept apart from FPrevious, because an empty previous function could not be told from none
  // having been replaced.
  bool FInstalled = false;
};

TEST_F(ChooseFolderDialog, ExecuteNeedsAWindowAsOwner) {
  int shown = 0;
  Answer([&](const TFolderDialogRequest&) {
    ++shown;
    return TFolderDialogAnswer{};
  });
  QObject notAWindow;
  for (TfsChooseFolder* chooser : {new TfsChooseFolder(nullptr), new TfsChooseFolder(&notAWindow)}) {
    // Only the chooser without a parent is owned here. The other belongs to notAWindow, and
    // deleting it twice would crash.
    std::unique_ptr<TfsChooseFolder> owned(chooser->parent() ? nullptr : chooser);
    try {
      chooser->Execute();
      ADD_FAILURE() << "no exception";
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message, QStringLiteral("Component has no parent."));
    }
  }
  // The owner is checked before the dialog function is called.
  EXPECT_EQ(shown, 0);
}

TEST_F(ChooseFolderDialog, ChosenCancelledAndNonFolderItems) {
  TFolderDialogRequest seen;
  TFolderDialogAnswer next{true, QStringLiteral("/home/user/Videos/"), QStringLiteral("Videos")};
  // Both variables are captured by reference, so assigning next decides the outcome of the
  // following Execute.
  Answer([&](const TFolderDialogRequest& r) {
    seen = r;
    return next;
  });
  auto* chooser = new TfsChooseFolder(&Owner);
  chooser->SetTitle(QStringLiteral("Select a folder"));
  ASSERT_TRUE(chooser->Execute());
  EXPECT_EQ(seen.Owner, &Owner);
  EXPECT_EQ(seen.Title, QStringLiteral("Select a folder"));
  EXPECT_EQ(seen.Flags, BIF_VALIDATE);
  // The trailing slash of the answer is removed.
  EXPECT_EQ(chooser->FolderName(), QStringLiteral("/home/user/Videos"));
  EXPECT_EQ(chooser->DisplayName(), QStringLiteral("Videos"));

  next = TFolderDialogAnswer{};  // cancelled
  EXPECT_FALSE(chooser->Execute());
  // The folder chosen before is offered as the start folder, and cancelling leaves both names as
  // they were.
  EXPECT_EQ(seen.StartFolder, QStringLiteral("/home/user/Videos"));
  EXPECT_EQ(chooser->FolderName(), QStringLiteral("/home/user/Videos"));
  EXPECT_EQ(chooser->DisplayName(), QStringLiteral("Videos"));

  // An accepted item without a path still makes Execute return true, so a caller has to test
  // FolderName for being empty.
  next = TFolderDialogAnswer{true, QString(), QStringLiteral("Network")};
  EXPECT_TRUE(chooser->Execute());
  EXPECT_EQ(chooser->FolderName(), QString());
  EXPECT_EQ(chooser->DisplayName(), QStringLiteral("Network"));

  // The root keeps its slash: without it the name would be empty and look like an item that is no
  // folder.
  next = TFolderDialogAnswer{true, QStringLiteral("/"), QStringLiteral("/")};
  EXPECT_TRUE(chooser->Execute());
  EXPECT_EQ(chooser->FolderName(), QStringLiteral("/"));
}

TEST_F(ChooseFolderDialog, CallbacksGoToTheInstanceConstructedLast) {
  Answer([](const TFolderDialogRequest& r) {
    // The test function plays the dialog and calls back at once. The result is 0 whether or not a
    // handler runs.
    EXPECT_EQ(r.Callback(11, BFFM_INITIALIZED, 22, r.Data), 0);
    return TFolderDialogAnswer{};
  });
  std::vector<std::string> calls;
  auto* first = new TfsChooseFolder(&Owner);
  first->SetHandleCallBack(true);
  first->OnCallBack = [&](HWND, UINT, LPARAM, LPARAM) { calls.push_back("first"); };
  auto* last = new TfsChooseFolder(&Owner);
  first->Execute();
  EXPECT_TRUE(calls.empty()) << "the last instance has no handler: ignored";

  last->OnCallBack = [&](HWND w, UINT m, LPARAM l, LPARAM d) {
    EXPECT_EQ(w, 11u);
    EXPECT_EQ(m, BFFM_INITIALIZED);
    EXPECT_EQ(l, 22);
    EXPECT_EQ(d, 0);
    calls.push_back("last");
  };
  first->Execute();
  EXPECT_TRUE(calls.empty()) << "the handler runs only with HandleCallBack";
  last->SetHandleCallBack(true);
  first->Execute();
  EXPECT_EQ(calls, std::vector<std::string>{"last"});

  // Callbacks do not fall back to first, although it has a handler and HandleCallBack on, so the
  // count stays at 1.
  delete last;
  first->Execute();
  EXPECT_EQ(calls.size(), 1u) << "a callback after the last instance is gone is dropped";
}

}  // namespace
