// The authoring thread and the subtitle thread against stand-in tools: what each posts, when,
// and what an authoring job runs and deletes.
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "production/Kvr_SpumuxThread.h"
#include "tests/platform/dvdauthor/FakeTool.h"
#include "tests/production/builder/BuilderFixture.h"

namespace {

// Records every message posted to it.
class Listener : public TMessageReceiver {
 public:
  // One handler serves the three answers the threads can post, so Messages holds them in the order
  // they arrive, whatever their kind. The handler captures this, so the object must stay where it
  // was built.
  Listener() {
    for (UINT m : {WM_STEP_DONE, WM_AUTHORING_DONE, WM_SUBTITLE_MUX_DONE})
      SetMessageHandler(m, [this](TMessage& message) { Messages.push_back(message); });
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const TMessage& m : Messages) n += m.Msg == msg;
    return n;
  }
  std::vector<TMessage> Messages;
};

class ThreadsTest : public BuilderTest {
 protected:
  // Stand-in tools that leave a mark when they run; the script's tail decides the outcome.
  void AddTool(const QString& name, const QByteArray& tail) {
    // The mark is touched before the tail runs, so Ran() means "was started": it is true while the
    // tail still sleeps and also when the tail exits with an error.
    Tools.Add(name, "touch '" + Marks(name).toUtf8() + "'\n" + tail);
  }
  bool Ran(const QString& name) const { return QFileInfo::exists(Marks(name)); }

  // Starts an authoring job as the windows do and waits for its answer.
  TMessage Author(bool spumux) {
    Data.Write("RES/Author.xml", "<dvdauthor/>");
    Data.Write("RES/Menu_P.xml", "<subpictures/>");
    // The thread is running before it has a job. Command is set last because the running thread
    // acts on it; SpumuxEnabled and MenuXmlPath must already hold their values by then.
    auto* thread = new HandleMovieThread(true, Receiver.Handle());
    thread->Resume();
    handleMovieThread = thread;
    thread->SpumuxEnabled = spumux;
    thread->MenuXmlPath = Data("RES/Menu_P.xml");
    thread->Command = hmAuthor;
    // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot stand
    // in a function with a result. After a timeout with nothing received the caller gets an empty
    // message, because back() on an empty vector is undefined.
    EXPECT_TRUE(WaitUntil([&] { return Receiver.Count(WM_AUTHORING_DONE) > 0; }, 10000));
    return Receiver.Messages.empty() ? TMessage{} : Receiver.Messages.back();
  }

  QString Marks(const QString& name) const { return MarkFolder(name + ".ran"); }
  TestFolder MarkFolder;
  FakeTools Tools;
  Listener Receiver;
};

TEST_F(ThreadsTest, MuxJobValuesByTarget) {
  struct Case {
    int Target;
    int MuxType;
    const char* Format;
  };
  // Never resumed and without a receiver, so nothing takes the job and the fields can be read as
  // SetMuxJob left them, Command still at hmMux.
  HandleMovieThread thread(true, 0);
  // Targets 0 and 1 share type 9 and format 8. Targets 2 and 3 share type 7 and differ only in the
  // format, 4 against 1.
  for (const Case& c : {Case{0, 9, "8"}, Case{1, 9, "8"}, Case{2, 7, "4"}, Case{3, 7, "1"}, Case{5, 5, "8"}}) {
    SetMuxJob(&thread, c.Target, "out", "video", "audio");
    EXPECT_EQ(thread.MuxType, c.MuxType) << c.Target;
    EXPECT_EQ(thread.MuxFormat, QString::fromLatin1(c.Format)) << c.Target;
    EXPECT_EQ(thread.Command.load(), hmMux);
    EXPECT_EQ(thread.MuxVideoPath, QStringLiteral("video"));
  }
}

TEST_F(ThreadsTest, MuxJobAnswersOnceWithItsType) {
  for (int target : {1, 2}) {
    Receiver.Messages.clear();
    auto* thread = new HandleMovieThread(true, Receiver.Handle());
    thread->Resume();
    SetMuxJob(thread, target, "out", "video", "audio");
    ASSERT_TRUE(WaitUntil([&] { return !Receiver.Messages.empty(); }, 5000));
    // A thread that did not go back to idle would take the same job again on its next tick and
    // answer twice, so the count is checked only after this pause.
    ServeMessagesFor(350);  // three more ticks
    ASSERT_EQ(Receiver.Messages.size(), 1u);
    EXPECT_EQ(Receiver.Messages[0].Msg, WM_STEP_DONE);
    EXPECT_EQ(Receiver.Messages[0].WParam, 1u);
    // LParam carries the mux type back, which lets the receiver tell which job ended: 9 for target
    // 1, 7 for target 2.
    EXPECT_EQ(Receiver.Messages[0].LParam, target == 1 ? 9 : 7);
    EXPECT_EQ(thread->Command.load(), hmIdle);
    // This thread was not stored in handleMovieThread, so ReleaseHandleMovieThread would not reach
    // it and the test ends it directly.
    thread->Terminate();
  }
}

TEST_F(ThreadsTest, AuthoringWithoutMenuRunsOnlyTheAuthoringToolAndClearsTitleSub) {
  AddTool("dvdauthor", "exit 0");
  // A working spumux is on offer, so a missing mark proves that the job did not call it, not that
  // it could not be found.
  AddTool("spumux", "exit 0");
  // A leftover of this name has to go even when no menu is made, so that an old title menu does
  // not stay beside the new job's files.
  Work.Write("TitleSub.vob", "left from an earlier run");
  const TMessage answer = Author(false);
  EXPECT_EQ(answer.Msg, WM_AUTHORING_DONE);
  EXPECT_EQ(answer.WParam, AUTHORING_SUCCEEDED);
  EXPECT_TRUE(Ran("dvdauthor"));
  EXPECT_FALSE(Ran("spumux"));
  EXPECT_FALSE(QFileInfo::exists(Work("TitleSub.vob")));
  // The window's timer reads the megabytes written through this pointer. It is null again once the
  // job has ended.
  EXPECT_EQ(handleMovieThread->VobsMBCell.load(), nullptr);
  EXPECT_EQ(handleMovieThread->Command.load(), hmIdle);
}

// The warnings of both tools that mean the disc is not as asked reach the window; the notes that
// come with every input do not.
TEST_F(ThreadsTest, AuthoringKeepsTheToolsWarningsForTheLog) {
  // The warning goes to the error stream, while cat passes the input on as the multiplexed output
  // the next step needs.
  AddTool("spumux", "echo 'WARN: Button y coordinates are odd for button 1: 293-396; they may not display properly.' >&2; cat");
  AddTool("dvdauthor",
          "echo 'WARN: System header found, but PCI/DSI information is not where expected' >&2\n"
          "echo 'WARN: attempt to update aspect ratio from 4:3 to 16:9; skipping' >&2; exit 0");
  Work.Write("Title.vob", "the title still");
  const TMessage answer = Author(true);
  EXPECT_EQ(answer.WParam, AUTHORING_SUCCEEDED);
  // The comparison covers the order too: the line from spumux, which runs first, then the one from
  // dvdauthor. The "System header" note must be missing.
  EXPECT_EQ(handleMovieThread->Warnings(),
            (QStringList{"WARN: Button y coordinates are odd for button 1: 293-396; they may not display properly.",
                         "WARN: attempt to update aspect ratio from 4:3 to 16:9; skipping"}));
  ReleaseHandleMovieThread();
}

TEST_F(ThreadsTest, FailedAuthoringOrTitleMenuIsReportedAsAFailure) {
  struct Case {
    const char* Name;
    QByteArray Spumux, Dvdauthor;
    bool AuthorRuns;
  };
  // The first case fails by exit code. In the second spumux exits with 0 and only prints an ERR
  // line, and that still has to count as a failure and keep dvdauthor from starting.
  for (const Case& c : {Case{"AuthoringToolFails", "cat", "echo 'ERR: no space left' >&2; exit 1", true},
                        Case{"MenuMultiplexFails", "echo 'ERR: too many colors' >&2; exit 0", "exit 0", false}}) {
    SCOPED_TRACE(c.Name);
    // The first round leaves this mark. Without the removal the second round, which expects
    // dvdauthor not to run, would find it and fail.
    QFile::remove(Marks("dvdauthor"));
    Receiver.Messages.clear();
    AddTool("dvdauthor", c.Dvdauthor);
    AddTool("spumux", c.Spumux);
    Work.Write("Title.vob", "the title still");
    const TMessage answer = Author(true);
    EXPECT_EQ(answer.Msg, WM_AUTHORING_DONE);
    EXPECT_EQ(answer.WParam, AUTHORING_FAILED);
    EXPECT_EQ(Ran("dvdauthor"), c.AuthorRuns);
    EXPECT_FALSE(handleMovieThread->FailureText().isEmpty());
    // Author() stores a new thread in handleMovieThread each time, so the old one is released
    // before the next round.
    ReleaseHandleMovieThread();
  }
}

TEST_F(ThreadsTest, CommandSetDuringAJobIsTakenAfterIt) {
  // The half second keeps the authoring job busy long enough for the second command to arrive in
  // the middle of it.
  AddTool("dvdauthor", "sleep 0.5; exit 0");
  AddTool("spumux", "exit 0");
  Data.Write("RES/Author.xml", "<dvdauthor/>");
  auto* thread = new HandleMovieThread(true, Receiver.Handle());
  thread->Resume();
  handleMovieThread = thread;
  thread->SpumuxEnabled = false;
  thread->Command = hmAuthor;
  // The mark appears at the start of the script, so from here on dvdauthor is in its sleep and the
  // job is not finished.
  ASSERT_TRUE(WaitUntil([&] { return Ran("dvdauthor"); }, 5000));
  SetMuxJob(thread, 1, "out", "video", "audio");  // while dvdauthor still runs
  // Both answers have to come, authoring first. If the thread set itself to idle after the first
  // job without looking, the mux command would be lost and this wait would time out.
  ASSERT_TRUE(WaitUntil([&] { return Receiver.Messages.size() >= 2; }, 5000));
  EXPECT_EQ(Receiver.Messages[0].Msg, WM_AUTHORING_DONE);
  EXPECT_EQ(Receiver.Messages[1].Msg, WM_STEP_DONE);
  EXPECT_EQ(Receiver.Messages[1].LParam, 9);
}

TEST_F(ThreadsTest, SubtitleThreadAnswersWhetherOrNotTheMultiplexerSucceeds) {
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "fails" : "succeeds");
    Receiver.Messages.clear();
    const QString output = Work("clipsubtitle.vob");
    // Takes away what an earlier round may have left, so the check at the end sees only this
    // round's output.
    QFile::remove(output);
    AddTool("dvdauthor", "exit 0");
    AddTool("spumux", fails ? QByteArray("echo 'ERR: cannot open font' >&2; exit 0") : QByteArray("cat"));
    Work.Write("clip.vob", "not really a VOB");
    auto* thread = new TKvr_SpumuxThread(false, Receiver.Handle(), Data.Write("RES/subtitle.xml", "<subpictures/>"),
                                         Work("clip.vob"), output);
    (void)thread;
    ASSERT_TRUE(WaitUntil([&] { return Receiver.Count(WM_SUBTITLE_MUX_DONE) == 1; }, 10000));
    // The message comes in both cases, and what differs is the file: after a failure no output may
    // remain, even though the tool exited with 0.
    EXPECT_EQ(QFileInfo::exists(output), !fails);
  }
}

}  // namespace
