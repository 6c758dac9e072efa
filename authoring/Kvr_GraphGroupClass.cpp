/*
 * Builds a media graph for one file, plays and seeks it, reports its position and saves still
 * frames. The order is CreateGraph, RenderMediaFile, then Run, with ReleaseGraph at the end; the
 * two Use flags must be set before rendering, which reads them to swap the renderers. While the
 * poller runs, it stores position and percent in atomics and posts a message, and the window reads
 * them from there. Calls that lack the interface they need return E_POINTER instead of failing
 * harder.
 */
#include "authoring/Kvr_GraphGroupClass.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <new>
#include <vector>

#include "frame/Burnpubfunction.h"

using media::Filter;
using media::FilterGraph;
using media::MediaType;

namespace {

// The pixel part written when no picture has passed the grabber yet.
constexpr long kDefaultFrameBytes = 7145728;
// UNITS is the number of ticks in a second, so at DirectShow's 10,000,000 the floor is 1,000,000
// ticks.
constexpr REFERENCE_TIME kMinimumSeek = REFERENCE_TIME(UNITS * 0.1);

// The bytes are laid down in little-endian order on every host, as BMP requires: 0x4D42 becomes 42
// 4D, the letters "BM".
void PutU16(QByteArray& out, std::uint16_t v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

void PutU32(QByteArray& out, std::uint32_t v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

}  // namespace

// ---- Poller --------------------------------------------------------------------------------------

GraphGroup::MyThread::~MyThread() {
  // The wait has to happen in this destructor: Execute is overridden here, and once this part of
  // the object is gone the running thread would have no Execute or Graph left to use.
  Terminate();
  WaitFor();
}

void GraphGroup::MyThread::Execute() {
  while (!Terminated()) {
    Sleep(40);
    // Asked again after the sleep, so that a Terminate that came meanwhile is not followed by one
    // more report.
    if (Terminated()) break;
    if (Graph) Graph->ReportPosition();
  }
}

// ---- GraphGroup ----------------------------------------------------------------------------------

GraphGroup::GraphGroup() = default;

GraphGroup::~GraphGroup() { EndPositionThread(); }

// Does nothing without a poller, so Stop, ReleaseGraph and the destructor can each call it. It
// blocks until Execute has returned, and so must not be called from the poller itself.
void GraphGroup::EndPositionThread() {
  if (!PositionThread) return;
  PositionThread->Terminate();
  PositionThread->WaitFor();
  delete PositionThread;
  PositionThread = nullptr;
}

HRESULT GraphGroup::CreateGraph() {
  GraphBuilder = FilterGraph::Create();
  CaptureBuilder = std::make_shared<media::CaptureGraphBuilder>();
  HRESULT hr = CaptureBuilder->SetFiltergraph(GraphBuilder);
  if (FAILED(hr)) return hr;
  // All five pointers share the one graph object. They are set only after the capture builder has
  // accepted the graph.
  MediaEvent = GraphBuilder;
  MediaEventEx = GraphBuilder;
  MediaControl = GraphBuilder;
  VideoWindow = GraphBuilder;
  MediaSeeking = GraphBuilder;
  return S_OK;
}

// The file is first rendered in full with the default renderers; only then are the video and audio
// ends taken off and replaced, as the flags ask.
HRESULT GraphGroup::RenderMediaFile(const QByteArray& path) {
  if (!GraphBuilder) return E_POINTER;
  HRESULT hr = GraphBuilder->RenderFile(path);
  if (FAILED(hr)) return hr;

  if (UseSampleGrabber) {
    hr = AddSampleGrabber();
    if (FAILED(hr)) return hr;
    std::shared_ptr<Filter> renderer;
    hr = FindVideoRenderer(GraphBuilder, renderer);
    if (FAILED(hr)) return hr;
    // Nothing to replace: the file shows no pictures.
    if (!renderer) return VFW_E_NOT_CONNECTED;
    // The old renderer must go first, so that the end of the video stream is free for the grabber.
    GraphBuilder->Disconnect(MediaType::Video);
    GraphBuilder->RemoveFilter(renderer);
    hr = ConnectPinToFilter(GraphBuilder, MediaType::Video, GrabberFilter);
    if (FAILED(hr)) {
      // The grabber is set to RGB24 only. When the stream does not connect to it directly, a
      // colour converter goes between: stream, converter, grabber.
      hr = AddFilterByCLSID(GraphBuilder, Filter::Kind::ColourConverter, QStringLiteral("My YUV2RGB"), YUV2RGBFilter);
      if (FAILED(hr)) return hr;
      hr = ConnectPinToFilter(GraphBuilder, MediaType::Video, YUV2RGBFilter);
      if (SUCCEEDED(hr)) hr = ConnectFilters(GraphBuilder, YUV2RGBFilter, GrabberFilter);
      if (FAILED(hr)) {
        // Neither way worked: both filters leave the graph and the video is rendered plainly, so
        // the file can still be shown. SaveCurrentFrame then returns E_POINTER, as SampleGrabber
        // is null.
        GraphBuilder->Disconnect(MediaType::Video);
        const HRESULT a = GraphBuilder->RemoveFilter(YUV2RGBFilter);
        const HRESULT b = GraphBuilder->RemoveFilter(GrabberFilter);
        YUV2RGBFilter.reset();
        GrabberFilter.reset();
        SampleGrabber.reset();
        GraphBuilder->Render(MediaType::Video);
        // A failure code has its top bit set, so the combined value fails if either removal
        // failed.
        hr = a | b;
      }
    }
    // Renders on from the grabber. The fallback above has rendered the video already and cleared
    // GrabberFilter, which keeps it from being done twice.
    if (GrabberFilter && SUCCEEDED(hr)) hr = GraphBuilder->Render(MediaType::Video);
  }

  if (UseNullAudioRenderer) {
    std::shared_ptr<Filter> renderer;
    const HRESULT found = FindAudioRenderer(GraphBuilder, renderer);
    if (FAILED(found)) return found;
    // Without an audio renderer there is nothing to silence.
    if (!renderer) return hr;
    // The audio stream keeps an end to run into, but one that discards the samples and so makes no
    // sound.
    GraphBuilder->Disconnect(MediaType::Audio);
    GraphBuilder->RemoveFilter(renderer);
    const HRESULT added =
        AddFilterByCLSID(GraphBuilder, Filter::Kind::NullRenderer, QStringLiteral("NullRenderer"), NullRendererFilter);
    if (FAILED(added)) return added;
    return CaptureBuilder->RenderStream(MediaType::Audio, NullRendererFilter);
  }
  return hr;
}

HRESULT GraphGroup::AddSampleGrabber() {
  if (!GraphBuilder) return E_POINTER;
  // A grabber from an earlier call is taken out first, so a repeated call does not leave two in
  // the graph.
  if (GrabberFilter) GraphBuilder->RemoveFilter(GrabberFilter);
  GrabberFilter.reset();
  SampleGrabber.reset();
  std::shared_ptr<Filter> filter;
  HRESULT hr = AddFilterByCLSID(GraphBuilder, Filter::Kind::SampleGrabber, QStringLiteral("Image Grabber"), filter);
  if (FAILED(hr)) return hr;
  GrabberFilter = filter;
  SampleGrabber = std::dynamic_pointer_cast<media::SampleGrabber>(filter);
  if (!SampleGrabber) return E_NOINTERFACE;
  hr = SampleGrabber->SetMediaType(MediaType::Video, media::SampleGrabber::Subtype::RGB24);
  if (FAILED(hr)) return hr;
  // With one-shot off the graph runs on after the first picture; buffering, set next, is what lets
  // SaveCurrentFrame fetch the latest one.
  hr = SampleGrabber->SetOneShot(false);
  if (FAILED(hr)) return hr;
  return SampleGrabber->SetBufferSamples(true);
}

HRESULT GraphGroup::Run() {
  if (!MediaControl) return E_POINTER;
  const HRESULT hr = MediaControl->Run();
  State = 0;
  double seconds = 0;
  // A length that cannot be read comes back as 0, for which GetPositionPercent answers 100.
  GetDurationSeconds(seconds);
  Duration = seconds;
  Percent = 0;
  // Stop sets State to 2 and ends the poller, so a failed start does not look like a running
  // graph.
  if (FAILED(hr)) Stop();
  return hr;
}

HRESULT GraphGroup::Pause() {
  if (!MediaControl) return E_POINTER;
  const HRESULT hr = MediaControl->Pause();
  State = 1;
  if (FAILED(hr)) Stop();
  return hr;
}

HRESULT GraphGroup::Stop() {
  if (!MediaControl) return E_POINTER;
  const HRESULT hr = MediaControl->Stop();
  State = 2;
  // Run does not bring the poller back: after a stop, StartPositionThread is needed again.
  EndPositionThread();
  return hr;
}

HRESULT GraphGroup::SeekTo(REFERENCE_TIME time) {
  if (!MediaSeeking) return E_POINTER;
  if (time < kMinimumSeek) time = kMinimumSeek;
  // Only the current position moves; the stop position is left as it was.
  return MediaSeeking->SetPositions(&time, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT GraphGroup::GetCurrentPosition(REFERENCE_TIME& position) {
  if (!MediaSeeking) return E_POINTER;
  REFERENCE_TIME at = 0;
  const HRESULT hr = MediaSeeking->GetCurrentPosition(&at);
  if (SUCCEEDED(hr)) position = at;
  return hr;
}

HRESULT GraphGroup::GetPositionSeconds(double& seconds) {
  REFERENCE_TIME at = 0;
  const HRESULT hr = GetCurrentPosition(at);
  if (SUCCEEDED(hr)) seconds = double(at) / double(UNITS);
  return hr;
}

HRESULT GraphGroup::GetDurationSeconds(double& seconds) {
  if (!MediaSeeking) return E_POINTER;
  REFERENCE_TIME length = 0;
  const HRESULT hr = MediaSeeking->GetDuration(&length);
  seconds = SUCCEEDED(hr) ? double(length) / double(UNITS) : 0.0;
  return hr;
}

// At 30 s of 120 s the percent is 25. It is cut, not rounded: 119.9 s gives 99, so 100 means the
// end, or the fallback for a failed read, an unknown length or a position past the end, which also
// reports the full length as position.
HRESULT GraphGroup::GetPositionPercent(double& position, int& percent) {
  double p = -1;
  const HRESULT hr = GetPositionSeconds(p);
  const double length = Duration;
  if (SUCCEEDED(hr) && p >= 0 && length > 0 && p <= length) {
    percent = int(std::trunc(p * 100 / length));
    position = p;
  } else {
    percent = 100;
    position = length;
  }
  if (FAILED(hr)) return hr;
  if (State == 1) return E_ABORT;
  return hr;
}

void GraphGroup::ReportPosition() {
  if (!MediaEvent) return;
  double position = 0;
  int percent = 0;
  GetPositionPercent(position, percent);
  // Stored before the message goes out, since the message carries only State and its receiver
  // takes the numbers from these fields.
  Position = position;
  Percent = percent;
  // Posted, not sent: the poller must not wait for the window's thread, which may itself be
  // waiting in EndPositionThread.
  PostMessage(NotifyWindow.load(), WM_GRAPH_POSITION, WPARAM(State.load()), 0);
}

HRESULT GraphGroup::SetVideoWindow(QWidget* owner, int left, int top, int width, int height) {
  if (!MediaSeeking || !VideoWindow || !owner) return E_POINTER;
  HRESULT hr = VideoWindow->SetOwner(owner);
  if (FAILED(hr)) return hr;
  hr = VideoWindow->SetWindowPosition(left, top, width, height);
  if (FAILED(hr)) return hr;
  return VideoWindow->SetVisible(true);
}

HRESULT GraphGroup::ShowVideoWindow(bool visible) {
  if (!VideoWindow) return E_POINTER;
  return VideoWindow->SetVisible(visible);
}

HRESULT GraphGroup::SetNotifyWindow(HWND window, UINT message, LPARAM param) {
  // Kept even without a graph, because ReportPosition posts to this window too; message and param
  // concern only the graph's own events.
  NotifyWindow = window;
  if (!MediaEventEx) return E_POINTER;
  return MediaEventEx->SetNotifyWindow(window, message, param);
}

HRESULT GraphGroup::StartPositionThread() {
  // A second start would leave the first poller running unowned.
  EndPositionThread();
  // Created suspended, so that Graph is set before Execute first reads it.
  PositionThread = new MyThread(true);
  PositionThread->Graph = this;
  PositionThread->Resume();
  return S_OK;
}

HRESULT GraphGroup::CheckSeeking(std::uint32_t& capabilities) {
  if (!MediaSeeking) return E_POINTER;
  return MediaSeeking->CheckCapabilities(&capabilities);
}

// The grabber is asked twice, first for the size alone and then for the pixels. Several failures
// return 1, which FAILED does not count as a failure: compare the result with S_OK.
HRESULT GraphGroup::SaveCurrentFrame(const QString& path) {
  if (!SampleGrabber) return E_POINTER;
  long size = 0;
  SampleGrabber->GetCurrentBuffer(&size, nullptr);
  if (size < 1) size = kDefaultFrameBytes;
  std::vector<unsigned char> buffer;
  try {
    buffer.assign(std::size_t(size) + 100, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  long fetched = size;
  SampleGrabber->GetCurrentBuffer(&fetched, buffer.data());
  media::GrabberMediaType type;
  // The format is checked before the file is opened, so an unusable one does not truncate an
  // existing picture.
  if (FAILED(SampleGrabber->GetConnectedMediaType(&type))) return 1;
  if (!type.VideoInfo || type.FormatSize < 88) return VFW_E_INVALIDMEDIATYPE;

  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  // The header is 14 bytes of file header and 40 of picture header, 54 in all, which is also the
  // offset of the pixels. A 720 x 576 picture of 1,244,160 bytes gives a file size of 1,244,214.
  QByteArray header;
  header.reserve(54);
  PutU16(header, 0x4D42);
  PutU32(header, std::uint32_t(size + 54));
  PutU16(header, 0);
  PutU16(header, 0);
  PutU32(header, 54);
  PutU32(header, 40);
  PutU32(header, std::uint32_t(type.Width));
  PutU32(header, std::uint32_t(type.Height));
  PutU16(header, std::uint16_t(type.Planes));
  PutU16(header, std::uint16_t(type.BitCount));
  for (int i = 0; i < 6; ++i) PutU32(header, 0);  // compression, image size, resolutions, colours
  const bool written = file.write(header) == header.size() &&
                       file.write(reinterpret_cast<const char*>(buffer.data()), size) == size;
  file.close();
  // A short write leaves a picture that would read as whole: it goes.
  if (!written) {
    file.remove();
    return 1;
  }
  return S_OK;
}

void GraphGroup::ReleaseGraph() {
  // The poller reads the graph: it ends first.
  EndPositionThread();
  if (GraphBuilder) {
    if (GrabberFilter) GraphBuilder->RemoveFilter(GrabberFilter);
    if (YUV2RGBFilter) GraphBuilder->RemoveFilter(YUV2RGBFilter);
    if (NullRendererFilter) GraphBuilder->RemoveFilter(NullRendererFilter);
  }
  // The video window is taken from its owner on the main thread only; elsewhere just the reference
  // is dropped.
  if (VideoWindow && IsMainThread()) VideoWindow->SetOwner(nullptr);
  NullRendererFilter.reset();
  YUV2RGBFilter.reset();
  SampleGrabber.reset();
  GrabberFilter.reset();
  VideoWindow.reset();
  MediaEventEx.reset();
  MediaEvent.reset();
  MediaControl.reset();
  MediaSeeking.reset();
  CaptureBuilder.reset();
  // The interface pointers above share this graph, so it can go only when they have all let go.
  // With everything null, a second call does nothing.
  GraphBuilder.reset();
}

// ---- Helpers -------------------------------------------------------------------------------------

HRESULT ConnectPinToFilter(const std::shared_ptr<FilterGraph>& graph, MediaType stream,
                           const std::shared_ptr<Filter>& filter) {
  if (!graph || !filter) return E_POINTER;
  return graph->Connect(stream, filter);
}

HRESULT ConnectFilters(const std::shared_ptr<FilterGraph>& graph, const std::shared_ptr<Filter>& upstream,
                       const std::shared_ptr<Filter>& downstream) {
  if (!graph || !upstream || !downstream) return E_POINTER;
  for (MediaType type : {MediaType::Video, MediaType::Audio}) {
    const auto chain = graph->Chain(type);
    // The upstream filter must be the last of its chain; its place also tells which stream, video
    // or audio, is to be connected.
    if (!chain.empty() && chain.back() == upstream) return ConnectPinToFilter(graph, type, downstream);
  }
  // The upstream filter has no free output.
  return VFW_E_NOT_CONNECTED;
}

HRESULT AddFilterByCLSID(const std::shared_ptr<FilterGraph>& graph, Filter::Kind kind, const QString& name,
                         std::shared_ptr<Filter>& filter) {
  if (!graph) return E_POINTER;
  auto made = media::CreateFilter(kind);
  const HRESULT hr = graph->AddFilter(made, name);
  if (FAILED(hr)) return hr;
  // Handed out only once the graph has taken the filter; on failure the caller's pointer stays as
  // it was.
  filter = made;
  return S_OK;
}

HRESULT FindRenderer(const std::shared_ptr<FilterGraph>& graph, MediaType type, std::shared_ptr<Filter>& filter) {
  if (!graph) return E_NOINTERFACE;
  if (type == MediaType::Other) return E_POINTER;
  filter = graph->FindRenderer(type);
  return S_OK;
}

HRESULT FindAudioRenderer(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<Filter>& filter) {
  return FindRenderer(graph, MediaType::Audio, filter);
}

HRESULT FindVideoRenderer(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<Filter>& filter) {
  return FindRenderer(graph, MediaType::Video, filter);
}

HRESULT CountFilterPins(const std::shared_ptr<Filter>& filter, unsigned long& inputs, unsigned long& outputs) {
  if (!filter) return E_POINTER;
  inputs = 1;
  outputs = filter->IsRenderer() ? 0 : 1;
  return S_OK;
}
