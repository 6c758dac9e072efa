// The media graph over real clips: open, run, pause, seek, position reports, frame grabs, video
// window, and files that are no media.

#include <gtest/gtest.h>

#include <QFile>
#include <QWidget>
#include <QtEndian>
#include <cmath>

#include "authoring/Kvr_GraphGroupClass.h"
#include "frame/Burnpubfunction.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/media/MediaCheck.h"

namespace {

// Makes short clips, opens them in a GraphGroup and checks pictures, positions and result codes.
// The usual path is to set the flags, then CreateGraph, RenderMediaFile, Run, Pause, SeekTo, Stop
// and ReleaseGraph. Clips from MakeClip carry their frame number in the picture, so a seek can be
// checked by reading the number back from the grabber, a saved BMP or the panel. Pictures and
// window messages arrive while the test waits, so checks on them go through WaitUntil or ServeFor.
struct Container {
  const char* name;
  const char* container;
  const char* codec;
  const char* audio;
};

// Other tests pick entries by index: 0 is the AVI clip of the position and early grab tests, 1 the
// Matroska clip of the video window test, so keep the order. The first field becomes part of a
// gtest name and must be unique and free of spaces.
const Container kContainers[] = {
    {"AviMpeg4", "avi", "mpeg4", "mp2"},
    {"MatroskaMpeg4", "matroska", "mpeg4", "ac3"},
    {"ProgramStreamMpeg2", "mpeg", "mpeg2video", "mp2"},
    {"MovMjpeg", "mov", "mjpeg", "pcm_s16le"},
};

// gtest finds this overload by argument lookup and prints the name in failures; without it the raw
// bytes of the pointers would show.
void PrintTo(const Container& c, std::ostream* os) { *os << c.name; }

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. A failed
// clip is recorded with its reason and the path still comes back, so the caller goes on.
QString MakeTestClip(const TestFolder& folder, const QString& name, const ClipSpec& spec) {
  const QString path = folder(name);
  std::string why;
  EXPECT_TRUE(MakeClip(path.toStdString(), spec, &why)) << why;
  return path;
}

// Size and frame rate stay at the ClipSpec defaults. The tests count on 320x240 at 25 frames per
// second, so a change of those defaults breaks their frame numbers and file sizes. With 0 channels
// the clip has no sound.
ClipSpec Spec(const Container& c, double seconds = 3, int channels = 2) {
  ClipSpec s;
  s.container = c.container;
  s.videoCodec = c.codec;
  s.audioCodec = c.audio;
  s.seconds = seconds;
  s.audioChannels = channels;
  return s;
}

// A graph that grabs frames and plays no sound, as the clip loading thread makes it.
std::unique_ptr<GraphGroup> OpenGrabber(const QString& path, HRESULT* rendered = nullptr) {
  auto graph = std::make_unique<GraphGroup>();
  graph->UseSampleGrabber = true;
  graph->UseNullAudioRenderer = true;
  EXPECT_EQ(graph->CreateGraph(), S_OK);
  // The result is handed out, not checked here, because the tests with unusable files expect it to
  // fail. The graph comes back in either case.
  const HRESULT hr = graph->RenderMediaFile(path.toUtf8());
  if (rendered) *rendered = hr;
  return graph;
}

// Takes the pointer by reference and leaves it empty, so the graph cannot be used by mistake
// afterwards. The graph is stopped before it is released.
void Close(std::unique_ptr<GraphGroup>& graph) {
  graph->Stop();
  graph->ReleaseGraph();
  graph.reset();
}

// Reads byte by byte position without an alignment demand, which matters because BMP fields sit at
// offsets such as 2 and 10. The caller must make sure the bytes exist.
std::uint32_t U32(const QByteArray& b, int at) { return qFromLittleEndian<std::uint32_t>(b.constData() + at); }
std::uint16_t U16(const QByteArray& b, int at) { return qFromLittleEndian<std::uint16_t>(b.constData() + at); }

// Waits until the grabber holds the picture of the frame number.
bool GrabberShows(GraphGroup& graph, int frame) {
  // Looks up the grabber and its picture afresh on each try, since the picture after a seek comes
  // later than the return of SeekTo.
  return WaitUntil([&] { return graph.SampleGrabber && FrameNumberOf(graph.SampleGrabber->CurrentImage()) == frame; },
                   8000);
}

class GraphOverContainer : public ::testing::TestWithParam<Container> {};

TEST_P(GraphOverContainer, OpensRunsSeeksAndSavesTheFrameAsBmp) {
  TestFolder folder;
  // The name ends in .media for every container, so the extension gives no hint of the format.
  const QString clip = MakeTestClip(folder, "clip.media", Spec(GetParam()));
  HRESULT hr = E_FAIL;
  auto graph = OpenGrabber(clip, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_TRUE(graph->GrabberFilter);
  EXPECT_EQ(graph->GrabberFilter->Name(), "Image Grabber");
  // The decoders give YUV pictures: the grabber sits behind the colour converter.
  ASSERT_TRUE(graph->YUV2RGBFilter);
  EXPECT_EQ(graph->YUV2RGBFilter->Name(), "My YUV2RGB");
  ASSERT_TRUE(graph->NullRendererFilter);
  EXPECT_EQ(graph->NullRendererFilter->Name(), "NullRenderer");
  // The preview still shows: a video renderer follows the grabber.
  const auto chain = graph->GraphBuilder->Chain(media::MediaType::Video);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[2]->FilterKind(), media::Filter::Kind::VideoRenderer);
  // Compares the filter objects themselves: the sound branch must end in the very null renderer
  // the group holds.
  EXPECT_EQ(graph->GraphBuilder->FindRenderer(media::MediaType::Audio), graph->NullRendererFilter);

  std::uint32_t caps = AM_SEEKING_CanSeekAbsolute;
  EXPECT_EQ(graph->CheckSeeking(caps), S_OK);

  ASSERT_EQ(graph->Run(), S_OK);
  // State is 0 while running, 1 when paused and 2 when stopped.
  EXPECT_EQ(graph->State, 0);
  // The margin of 0.15 s is just under four frames at 25 per second.
  EXPECT_NEAR(graph->Duration, 3.0, 0.15);
  // The clock runs once the first picture is there.
  double position = 0;
  EXPECT_TRUE(WaitUntil([&] { return graph->GetPositionSeconds(position) == S_OK && position > 0.1; }, 5000));
  // The wait ends soon after 0.1 s, so a position of 1.5 or more would mean that the clock had
  // jumped ahead.
  EXPECT_LT(position, 1.5);

  // Paused at a seek, the grabber holds exactly the frame asked for.
  EXPECT_EQ(graph->Pause(), S_OK);
  EXPECT_EQ(graph->State, 1);
  // Reference times count units of 100 ns, so 1.6 s is 16,000,000. At 25 frames per second that is
  // frame 1.6 * 25 = 40.
  ASSERT_EQ(graph->SeekTo(REFERENCE_TIME(1.6 * UNITS)), S_OK);
  ASSERT_EQ(graph->GetPositionSeconds(position), S_OK);
  EXPECT_NEAR(position, 1.6, 1e-6);
  ASSERT_TRUE(GrabberShows(*graph, 40)) << FrameNumberOf(graph->SampleGrabber->CurrentImage());

  const QString bmp = folder("frame.bmp");
  ASSERT_EQ(graph->SaveCurrentFrame(bmp), S_OK);
  const QByteArray file = folder.Read("frame.bmp");
  ASSERT_GE(file.size(), 54);
  // BMP rows are padded to a multiple of 4 bytes. Here 320 * 3 = 960 already is one, so the file
  // has 54 + 960 * 240 = 230454 bytes.
  const int stride = (320 * 3 + 3) & ~3;
  // The letters B and M, read as a little-endian number.
  EXPECT_EQ(U16(file, 0), 0x4D42);
  EXPECT_EQ(U32(file, 2), std::uint32_t(54 + stride * 240));
  EXPECT_EQ(U32(file, 10), 54u);
  EXPECT_EQ(U32(file, 14), 40u);
  EXPECT_EQ(U32(file, 18), 320u);
  // A positive height means that the rows are stored bottom up.
  EXPECT_EQ(U32(file, 22), 240u);
  EXPECT_EQ(U16(file, 26), 1);
  EXPECT_EQ(U16(file, 28), 24);
  EXPECT_EQ(file.size(), 54 + stride * 240);
  QImage saved;
  ASSERT_TRUE(saved.load(bmp, "BMP"));
  EXPECT_EQ(saved.size(), QSize(320, 240));
  EXPECT_EQ(FrameNumberOf(saved), 40);

  // The same frame as an independent decoder gives it: colours, orientation and all.
  const QString reference = folder("reference.bmp");
  // The comma in the filter needs a backslash, as ffmpeg would otherwise take it as the start of
  // the next filter. Its frame count starts at 0, so 40 is the same frame as above.
  const ProcessResult r = RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-vf", "select=eq(n\\,40)", "-frames:v",
                                                "1", "-pix_fmt", "bgr24", "-y", reference});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QImage expected;
  ASSERT_TRUE(expected.load(reference));
  const double difference = MeanDifference(saved, expected);
  // MeanDifference answers -1 for pictures of different size, which would slip through the upper
  // limit alone.
  EXPECT_GE(difference, 0.0);
  EXPECT_LT(difference, 4.0);

  // Back to the start: a seek to 0 lands at 0.1 s, which shows frame 2 at 25 per second.
  ASSERT_EQ(graph->SeekTo(0), S_OK);
  ASSERT_EQ(graph->GetPositionSeconds(position), S_OK);
  EXPECT_NEAR(position, 0.1, 1e-6);
  // 0.1 s * 25 is 2.5, which falls within frame 2, shown from 0.08 s to 0.12 s.
  EXPECT_TRUE(GrabberShows(*graph, 2));
  Close(graph);
}

INSTANTIATE_TEST_SUITE_P(Containers, GraphOverContainer, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraphGroup, ReportsPositionsToItsWindowEvery40MsAndTheEndOfTheClip) {
  TestFolder folder;
  const QString clip = MakeTestClip(folder, "clip.avi", Spec(kContainers[0], 1.0));
  auto graph = std::make_unique<GraphGroup>();
  ASSERT_EQ(graph->CreateGraph(), S_OK);
  ASSERT_EQ(graph->RenderMediaFile(clip.toUtf8()), S_OK);

  TMessageReceiver window;
  std::vector<std::pair<WPARAM, double>> reports;
  std::vector<TMessage> notes;
  // The state comes with the message, but the position is read from the graph when the handler
  // runs, so two reports can hold the same value.
  window.SetMessageHandler(WM_GRAPH_POSITION, [&](TMessage& m) { reports.push_back({m.WParam, graph->Position}); });
  window.SetMessageHandler(WM_GRAPH_NOTIFY, [&](TMessage& m) { notes.push_back(m); });
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_EQ(graph->StartPositionThread(), S_OK);
  ASSERT_EQ(graph->SetNotifyWindow(window.Handle(), WM_GRAPH_NOTIFY, 0), S_OK);
  EXPECT_EQ(graph->NotifyWindow.load(), window.Handle());
  ASSERT_TRUE(WaitUntil([&] { return graph->Percent == 100; }, 5000));
  // About 25 reports a second; the positions climb while running.
  EXPECT_GE(reports.size(), 12u);
  for (const auto& report : reports) EXPECT_EQ(report.first, 0u);
  // Equal neighbours are allowed; only a step backwards fails.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].second, reports[i - 1].second);
  EXPECT_NEAR(graph->Position, 1.0, 0.05);
  // The end event travels separately from the position reports and may come after the percentage
  // has reached 100.
  ASSERT_TRUE(WaitUntil([&] { return !notes.empty(); }, 2000));
  EXPECT_EQ(notes[0].WParam, WPARAM(EC_COMPLETE));
  EXPECT_EQ(notes[0].LParam, 0);

  // Paused, the reports carry state 1.
  ASSERT_EQ(graph->Pause(), S_OK);
  reports.clear();
  ASSERT_TRUE(WaitUntil([&] { return reports.size() >= 3; }, 2000));
  // Only the last report is checked, because one sent before the pause may still arrive with state
  // 0.
  EXPECT_EQ(reports.back().first, 1u);

  // Stop ends the poller: no more reports.
  ASSERT_EQ(graph->Stop(), S_OK);
  EXPECT_EQ(graph->State, 2);
  EXPECT_EQ(graph->PositionThread, nullptr);
  // Lets messages that were already posted arrive before the list is cleared. The next 200 ms
  // would hold about five reports if the poller still ran.
  ServeFor(100);
  reports.clear();
  ServeFor(200);
  EXPECT_TRUE(reports.empty());
  graph->ReleaseGraph();
}

TEST(GraphGroup, PositionPercentFollowsTheRulesOfPauseAndLength) {
  TestFolder folder;
  const QString clip = MakeTestClip(folder, "clip.avi", Spec(kContainers[0], 2.0, 0));
  auto graph = std::make_unique<GraphGroup>();
  ASSERT_EQ(graph->CreateGraph(), S_OK);
  ASSERT_EQ(graph->RenderMediaFile(clip.toUtf8()), S_OK);
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_EQ(graph->Pause(), S_OK);
  // One second into a clip of two, hence the 50 percent below.
  ASSERT_EQ(graph->SeekTo(REFERENCE_TIME(UNITS)), S_OK);

  double position = -1;
  int percent = -1;
  // Paused: filled all the same, but the answer is E_ABORT.
  EXPECT_EQ(graph->GetPositionPercent(position, percent), E_ABORT);
  EXPECT_NEAR(position, 1.0, 1e-6);
  EXPECT_EQ(percent, 50);

  struct Case {
    double duration;
    double position;
    int percent;
  };
  // Past the length, or without one: 100 percent at the length.
  for (const Case c : {Case{4.0, 1.0, 25}, Case{0.5, 0.5, 100}, Case{0.0, 0.0, 100}}) {
    // The graph stays paused at 1.0 s and only the stored length changes: 1.0 of 4.0 is 25
    // percent, a length of 0.5 pulls the position back to 0.5, and a length of 0 gives position 0
    // and 100 percent. The result code is ignored, as it is still E_ABORT.
    graph->Duration = c.duration;
    graph->GetPositionPercent(position, percent);
    EXPECT_DOUBLE_EQ(position, c.position) << c.duration;
    EXPECT_EQ(percent, c.percent) << c.duration;
  }
  ASSERT_EQ(graph->Run(), S_OK);
  EXPECT_EQ(graph->GetPositionPercent(position, percent), S_OK);
  Close(graph);
}

TEST(GraphGroup, FilesThatAreNoMediaFailCleanly) {
  TestFolder folder;
  const QString text = folder.Write("notes.avi", QByteArray("this is not a video file\n").repeated(200));
  const QString empty = folder.Write("empty.mpg");
  // Text under a video name, a file without content, a path that does not exist and a folder.
  for (const QString& path : {text, empty, folder("missing.avi"), folder.Path()}) {
    // Starts as success, so the failure checked below must come from rendering.
    HRESULT hr = S_OK;
    auto graph = OpenGrabber(path, &hr);
    EXPECT_TRUE(FAILED(hr)) << path.toStdString();
    EXPECT_FALSE(graph->SampleGrabber);
    EXPECT_TRUE(FAILED(graph->Run()));
    EXPECT_EQ(graph->State, 2);  // a failed run stops the graph
    EXPECT_EQ(graph->SaveCurrentFrame(folder("grab.bmp")), E_POINTER);
    EXPECT_FALSE(QFile::exists(folder("grab.bmp")));
    double seconds = 1;
    EXPECT_TRUE(FAILED(graph->GetDurationSeconds(seconds)));
    graph->ReleaseGraph();
  }
  // Without a graph every operation answers E_POINTER.
  GraphGroup none;
  // An arbitrary start value that shows a failed call leaves its output alone.
  REFERENCE_TIME at = 7;
  EXPECT_EQ(none.Run(), E_POINTER);
  EXPECT_EQ(none.SeekTo(0), E_POINTER);
  EXPECT_EQ(none.GetCurrentPosition(at), E_POINTER);
  EXPECT_EQ(at, 7);
  EXPECT_EQ(none.RenderMediaFile("x"), E_POINTER);
  // Releasing must also work when no graph was ever created.
  none.ReleaseGraph();
}

TEST(GraphGroup, AGrabBeforeAnyPictureWritesTheDefaultPixelPart) {
  TestFolder folder;
  const QString clip = MakeTestClip(folder, "clip.avi", Spec(kContainers[0], 1.0, 0));
  auto graph = OpenGrabber(clip);
  // The graph was never run, so the grabber has no picture yet, but the save still succeeds and
  // the header already has the clip's width.
  ASSERT_EQ(graph->SaveCurrentFrame(folder("early.bmp")), S_OK);
  const QByteArray file = folder.Read("early.bmp");
  // The pixel part has this fixed size instead of the 230400 bytes of a 320x240 picture.
  EXPECT_EQ(file.size(), 54 + 7145728);
  EXPECT_EQ(U32(file, 2), std::uint32_t(54 + 7145728));
  EXPECT_EQ(U32(file, 18), 320u);
  // No stale memory goes into the file.
  EXPECT_EQ(file.mid(54).count('\0'), 7145728);
  Close(graph);
}

TEST(GraphGroup, SoundOnlyFilesHaveNoPicturesToGrab) {
  TestFolder folder;
  const QString sound = folder("tone.mp2");
  const ProcessResult r =
      RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "mp2", "-y", sound});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

  HRESULT hr = S_OK;
  auto graph = OpenGrabber(sound, &hr);
  // Nothing to put the grabber in front of.
  EXPECT_TRUE(FAILED(hr));
  // Rendering reported a failure only because the grabber found no place; the sound branch stands
  // and plays.
  ASSERT_EQ(graph->Run(), S_OK);
  ServeFor(300);
  double position = 0;
  ASSERT_EQ(graph->GetPositionSeconds(position), S_OK);
  EXPECT_GT(position, 0.15);
  // The value 1 is S_FALSE, a success code that FAILED() does not catch. Callers must compare with
  // S_OK to know that a file was written.
  EXPECT_EQ(graph->SaveCurrentFrame(folder("none.bmp")), 1);
  EXPECT_FALSE(QFile::exists(folder("none.bmp")));
  Close(graph);

  // Without the grabber the sound goes into the null renderer.
  auto silent = std::make_unique<GraphGroup>();
  silent->UseNullAudioRenderer = true;
  ASSERT_EQ(silent->CreateGraph(), S_OK);
  EXPECT_EQ(silent->RenderMediaFile(sound.toUtf8()), S_OK);
  ASSERT_TRUE(silent->NullRendererFilter);
  EXPECT_EQ(silent->GraphBuilder->FindRenderer(media::MediaType::Audio), silent->NullRendererFilter);
  std::shared_ptr<media::Filter> video;
  // Finding nothing still counts as S_OK, so callers must test the pointer and not the result
  // code.
  EXPECT_EQ(FindVideoRenderer(silent->GraphBuilder, video), S_OK);
  EXPECT_FALSE(video);
  EXPECT_EQ(silent->SetVideoWindow(nullptr, 0, 0, 10, 10), E_POINTER);
  Close(silent);
}

TEST(GraphGroup, VideoWindowPaintsThePicturesIntoThePanel) {
  TestFolder folder;
  const QString clip = MakeTestClip(folder, "clip.mkv", Spec(kContainers[1], 2.0));
  // Declared before the graph, so it is destroyed after it and outlives the view placed inside it.
  QWidget panel;
  panel.resize(240, 200);
  panel.show();
  auto graph = std::make_unique<GraphGroup>();
  graph->UseSampleGrabber = true;
  ASSERT_EQ(graph->CreateGraph(), S_OK);
  ASSERT_EQ(graph->RenderMediaFile(clip.toUtf8()), S_OK);
  const QRect place(20, 10, 160, 120);
  ASSERT_EQ(graph->SetVideoWindow(&panel, place.x(), place.y(), place.width(), place.height()), S_OK);
  QWidget* view = graph->VideoWindow->Window();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), &panel);
  // The geometry is relative to the panel, not to the screen.
  EXPECT_EQ(view->geometry(), place);
  EXPECT_TRUE(view->isVisible());

  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_EQ(graph->Pause(), S_OK);
  ASSERT_EQ(graph->SeekTo(REFERENCE_TIME(0.8 * UNITS)), S_OK);
  // The panel shows frame 20, stretched into the rectangle.
  ASSERT_TRUE(WaitUntil([&] { return FrameNumberOf(panel.grab().toImage(), place) == 20; }, 8000));

  EXPECT_EQ(graph->ShowVideoWindow(false), S_OK);
  EXPECT_FALSE(view->isVisible());
  graph->Stop();
  graph->ReleaseGraph();
  // The release must take the view out of the panel, so the view pointer is not used past this
  // point.
  EXPECT_TRUE(panel.findChildren<QWidget*>().isEmpty());
}

TEST(GraphGroup, RgbPicturesReachTheGrabberWithoutTheColourConverter) {
  TestFolder folder;
  const QString clip = folder("rgb.avi");
  const ProcessResult made = RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1",
                                                   "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-y", clip});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  HRESULT hr = E_FAIL;
  auto graph = OpenGrabber(clip, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_TRUE(graph->GrabberFilter);
  EXPECT_FALSE(graph->YUV2RGBFilter);
  EXPECT_FALSE(graph->NullRendererFilter);  // no sound to silence
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_EQ(graph->Pause(), S_OK);
  ASSERT_EQ(graph->SeekTo(REFERENCE_TIME(0.4 * UNITS)), S_OK);
  // The test pattern carries no frame number that GrabberShows could read. The test waits for any
  // picture, then gives the one from the seek a further 200 ms.
  ASSERT_TRUE(WaitUntil([&] { return !graph->SampleGrabber->CurrentImage().isNull(); }));
  ServeFor(200);
  ASSERT_EQ(graph->SaveCurrentFrame(folder("rgb.bmp")), S_OK);
  const QString reference = folder("reference.bmp");
  const ProcessResult r = RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-vf", "select=eq(n\\,10)", "-frames:v", "1",
                                                "-pix_fmt", "bgr24", "-y", reference});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QImage saved, expected;
  ASSERT_TRUE(saved.load(folder("rgb.bmp"), "BMP"));
  ASSERT_TRUE(expected.load(reference));
  EXPECT_EQ(saved.size(), QSize(64, 48));
  const double difference = MeanDifference(saved, expected);
  EXPECT_GE(difference, 0.0);
  // Tighter than the 4.0 for the other clips, since this one is stored uncompressed in RGB and
  // loses nothing to a codec or colour conversion.
  EXPECT_LT(difference, 1.0);
  Close(graph);
}

TEST(GraphGroupHelpers, FindAndCountAnswerAsTheirCallersExpect) {
  // Starts with a filter in it, so the empty pointer checked below proves that the lookups clear
  // it.
  std::shared_ptr<media::Filter> found = media::CreateFilter(media::Filter::Kind::VideoRenderer);
  // A missing graph and an unsuitable media type give different codes, and both differ from the
  // S_OK of a search that finds nothing.
  EXPECT_EQ(FindRenderer(nullptr, media::MediaType::Video, found), E_NOINTERFACE);
  auto graph = media::FilterGraph::Create();
  EXPECT_EQ(FindRenderer(graph, media::MediaType::Other, found), E_POINTER);
  EXPECT_EQ(FindAudioRenderer(graph, found), S_OK);
  EXPECT_FALSE(found);

  struct PinCase {
    media::Filter::Kind kind;
    unsigned long inputs, outputs;
  };
  for (const PinCase c : {PinCase{media::Filter::Kind::NullRenderer, 1, 0}, PinCase{media::Filter::Kind::SampleGrabber, 1, 1},
                          PinCase{media::Filter::Kind::ColourConverter, 1, 1}}) {
    // No case expects 9, so both counts must really be written.
    unsigned long in = 9, out = 9;
    EXPECT_EQ(CountFilterPins(media::CreateFilter(c.kind), in, out), S_OK);
    EXPECT_EQ(in, c.inputs);
    EXPECT_EQ(out, c.outputs);
  }
  unsigned long in = 0, out = 0;
  EXPECT_EQ(CountFilterPins(nullptr, in, out), E_POINTER);
  EXPECT_EQ(ConnectPinToFilter(graph, media::MediaType::Video, nullptr), E_POINTER);
}

}  // namespace
