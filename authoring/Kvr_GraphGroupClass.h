#pragma once
// One media graph built for one media file: preview in a panel, still frames saved as BMP files,
// seeking, and a poller thread that posts the position to a window every 40 ms.
//
// A GraphGroup is used on the thread that made it; only the poller reads it from elsewhere, and the
// values it shares with that thread (State, Position, Percent, Duration) are atomic.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/forms/Messages.h"
#include "platform/forms/Thread.h"
#include "platform/media/MediaGraph.h"

class QWidget;

constexpr UINT WM_GRAPH_NOTIFY = WM_USER + 130;    // 1154
constexpr UINT WM_GRAPH_POSITION = WM_USER + 131;  // 1155

class GraphGroup {
 public:
  // Reports its graph's position every 40 ms until told to terminate.
  class MyThread : public TThread {
   public:
    explicit MyThread(bool createSuspended) : TThread(createSuspended) {}
    ~MyThread() override;
    GraphGroup* Graph = nullptr;

   protected:
    void Execute() override;
  };

  GraphGroup();
  // Ends the poller; the graph itself is released by ReleaseGraph.
  ~GraphGroup();
  GraphGroup(const GraphGroup&) = delete;
  GraphGroup& operator=(const GraphGroup&) = delete;

  HRESULT CreateGraph();
  // path: the file name as FilePathBuffer holds it (UTF-8).
  HRESULT RenderMediaFile(const QByteArray& path);
  HRESULT AddSampleGrabber();
  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();
  // Absolute seek, never earlier than 0.1 s.
  HRESULT SeekTo(REFERENCE_TIME time);
  // position is written only on success.
  HRESULT GetCurrentPosition(REFERENCE_TIME& position);
  HRESULT GetPositionSeconds(double& seconds);
  HRESULT GetDurationSeconds(double& seconds);
  // E_ABORT while paused, with position and percent filled all the same.
  HRESULT GetPositionPercent(double& position, int& percent);
  void ReportPosition();
  // The video window becomes a child of owner at the rectangle and is shown; main thread only.
  HRESULT SetVideoWindow(QWidget* owner, int left, int top, int width, int height);
  HRESULT ShowVideoWindow(bool visible);
  HRESULT SetNotifyWindow(HWND window, UINT message, LPARAM param);
  HRESULT StartPositionThread();
  HRESULT CheckSeeking(std::uint32_t& capabilities);
  // Writes the grabber's last frame as a 24-bit BMP file.
  HRESULT SaveCurrentFrame(const QString& path);
  void ReleaseGraph();

  std::atomic<int> State{0};  // 0 running, 1 paused, 2 stopped
  bool UseSampleGrabber = false;
  std::atomic<double> Position{0};  // seconds, last reported
  std::atomic<int> Percent{0};      // of Duration, last reported
  bool UseNullAudioRenderer = false;
  std::atomic<HWND> NotifyWindow{0};
  std::atomic<double> Duration{0};  // seconds, read by Run
  MyThread* PositionThread = nullptr;
  std::shared_ptr<media::FilterGraph> GraphBuilder;
  std::shared_ptr<media::CaptureGraphBuilder> CaptureBuilder;
  std::shared_ptr<media::MediaSeeking> MediaSeeking;
  std::shared_ptr<media::MediaControl> MediaControl;
  std::shared_ptr<media::MediaEvent> MediaEvent;
  std::shared_ptr<media::MediaEvent> MediaEventEx;
  std::shared_ptr<media::VideoWindow> VideoWindow;
  std::shared_ptr<media::Filter> GrabberFilter;         // "Image Grabber"
  std::shared_ptr<media::SampleGrabber> SampleGrabber;  // of GrabberFilter
  std::shared_ptr<media::Filter> YUV2RGBFilter;         // "My YUV2RGB"
  std::shared_ptr<media::Filter> NullRendererFilter;    // "NullRenderer"

 private:
  void EndPositionThread();
};

// ---- Helpers over the graph's streams and filters ------------------------------------------------

// Connects the stream's output (the end of its chain) to the filter; E_POINTER without graph or filter.
HRESULT ConnectPinToFilter(const std::shared_ptr<media::FilterGraph>& graph, media::MediaType stream,
                           const std::shared_ptr<media::Filter>& filter);
// Connects the stream that feeds the upstream filter (its chain) on to the downstream filter.
HRESULT ConnectFilters(const std::shared_ptr<media::FilterGraph>& graph, const std::shared_ptr<media::Filter>& upstream,
                       const std::shared_ptr<media::Filter>& downstream);
// Makes a filter of the kind and adds it to the graph under the name.
HRESULT AddFilterByCLSID(const std::shared_ptr<media::FilterGraph>& graph, media::Filter::Kind kind,
                         const QString& name, std::shared_ptr<media::Filter>& filter);
// The renderer of the major type; success with a null filter when there is none. E_NOINTERFACE
// without graph.
HRESULT FindRenderer(const std::shared_ptr<media::FilterGraph>& graph, media::MediaType type,
                     std::shared_ptr<media::Filter>& filter);
HRESULT FindAudioRenderer(const std::shared_ptr<media::FilterGraph>& graph, std::shared_ptr<media::Filter>& filter);
HRESULT FindVideoRenderer(const std::shared_ptr<media::FilterGraph>& graph, std::shared_ptr<media::Filter>& filter);
// The filter's inputs and outputs: renderers take one and give none, grabbers and converters one of
// each.
HRESULT CountFilterPins(const std::shared_ptr<media::Filter>& filter, unsigned long& inputs, unsigned long& outputs);
