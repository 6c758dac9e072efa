#pragma once
// Media graphs for preview and frame grabbing. A graph holds one media file: its picture stream and
// its sound stream each end in a chain of stages (a frame grabber, a colour converter, a renderer).
// Pictures are decoded on a worker thread of the graph, paced by the graph's clock, handed to the
// frame grabber on that thread and to the video window, which paints them on the main thread.
// A sound stream that ends in the sound renderer is played on the default output device, in step
// with the clock (AudioRenderer.h); one that ends in a null renderer is not even decoded.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/forms/Messages.h"
#include "platform/media/AudioRenderer.h"
#include "platform/media/MediaResult.h"

class QWidget;

namespace media {

class Engine;

enum class MediaType { Video, Audio, Other };

// A stage at the end of a stream.
class Filter {
 public:
  enum class Kind { VideoRenderer, AudioRenderer, NullRenderer, SampleGrabber, ColourConverter };
  explicit Filter(Kind kind);
  virtual ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  Kind FilterKind() const { return FKind; }
  // The name the filter was added to its graph under.
  QString Name() const;
  // Renderers take a stream and pass nothing on.
  bool IsRenderer() const;
  // The media type this filter takes; Other takes any.
  MediaType Accepts() const;

 private:
  friend class FilterGraph;
  Kind FKind;
  QString FName;
};

// The frame grabber's connection, as a video information header describes it.
struct GrabberMediaType {
  bool VideoInfo = false;  // the format block is a video information header
  int FormatSize = 0;      // bytes of the format block
  int Width = 0;
  int Height = 0;
  int Planes = 1;
  int BitCount = 24;
};

// Keeps the last picture that passed: 24-bit blue-green-red, bottom row first, each row padded to a
// multiple of 4 bytes, as a device-independent bitmap holds it. Safe to use from any thread.
class SampleGrabber : public Filter {
 public:
  SampleGrabber();
  ~SampleGrabber() override;

  // The only type taken is video in 24-bit RGB.
  enum class Subtype { RGB24, Other };
  HRESULT SetMediaType(MediaType major, Subtype subtype);
  HRESULT SetOneShot(bool oneShot);
  HRESULT SetBufferSamples(bool buffer);
  // With buffer null: *size := the bytes of the last picture (0 before any). Otherwise copies at
  // most *size bytes into buffer and sets *size to what was copied. E_POINTER without size.
  HRESULT GetCurrentBuffer(long* size, unsigned char* buffer) const;
  // VFW_E_NOT_CONNECTED while the grabber takes no stream.
  HRESULT GetConnectedMediaType(GrabberMediaType* type) const;

  // The last picture (null before any).
  QImage CurrentImage() const;

 private:
  friend class FilterGraph;
  friend class Engine;
  void Deliver(const QImage& picture);
  void SetConnection(int width, int height, bool connected);

  mutable std::mutex FLock;
  QImage FPicture;
  bool FBuffer = false;
  bool FOneShot = false;
  bool FTypeSet = false;
  bool FConnected = false;
  int FWidth = 0, FHeight = 0;
  std::uint64_t FSamples = 0;
};

// Run, pause and stop. States: 0 stopped, 1 paused, 2 running.
class MediaControl {
 public:
  virtual ~MediaControl() = default;
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual int GetState() const = 0;
};

class MediaSeeking {
 public:
  virtual ~MediaSeeking() = default;
  virtual HRESULT GetCurrentPosition(REFERENCE_TIME* position) const = 0;
  virtual HRESULT GetDuration(REFERENCE_TIME* duration) const = 0;
  // Only absolute positioning of the current position is done; a stop position is not kept.
  virtual HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME* stop,
                               std::uint32_t stopFlags) = 0;
  // *caps := the asked capabilities the graph has; S_OK all, S_FALSE some, E_FAIL none.
  virtual HRESULT CheckCapabilities(std::uint32_t* caps) const = 0;
};

// Events: the end of the stream is posted to the notify window as (message, EC_COMPLETE, param).
class MediaEvent {
 public:
  virtual ~MediaEvent() = default;
  virtual HRESULT SetNotifyWindow(HWND window, UINT message, LPARAM param) = 0;
};

// The window the pictures are painted in: a child of the owner widget. Owner and placement are
// main-thread operations; elsewhere they answer VFW_E_WRONG_STATE.
class VideoWindow {
 public:
  virtual ~VideoWindow() = default;
  // Null owner: the window is taken down.
  virtual HRESULT SetOwner(QWidget* owner) = 0;
  virtual HRESULT SetWindowPosition(int left, int top, int width, int height) = 0;
  virtual HRESULT SetVisible(bool visible) = 0;
  virtual HRESULT GetVisible(bool* visible) const = 0;
  // The child widget that paints the pictures, or null.
  virtual QWidget* Window() const = 0;
};

class FilterGraph : public MediaControl,
                    public MediaSeeking,
                    public MediaEvent,
                    public VideoWindow,
                    public std::enable_shared_from_this<FilterGraph> {
 public:
  static std::shared_ptr<FilterGraph> Create();
  ~FilterGraph() override;

  // Opens the file and ends each of its streams in the default renderer. Files are read through the
  // file system only. VFW_E_UNKNOWN_FILE_TYPE when it is no media file, VFW_E_CANNOT_RENDER when no
  // stream can be decoded.
  HRESULT RenderFile(const QByteArray& path);
  bool HasStream(MediaType type) const;

  HRESULT AddFilter(const std::shared_ptr<Filter>& filter, const QString& name);
  HRESULT RemoveFilter(const std::shared_ptr<Filter>& filter);
  std::vector<std::shared_ptr<Filter>> Filters() const;
  // The renderer at the end of the stream's chain; null when the chain ends in none.
  std::shared_ptr<Filter> FindRenderer(MediaType type) const;
  // The stream's decoder output loses its chain (the filters stay in the graph).
  HRESULT Disconnect(MediaType type);
  // Appends the filter to the stream's chain; the filter must be in the graph, take the stream's
  // type and accept what the chain delivers (a 24-bit RGB grabber needs RGB pictures: a decoder that
  // gives them, or a colour converter before it). VFW_E_NO_ACCEPTABLE_TYPES when it does not.
  HRESULT Connect(MediaType type, const std::shared_ptr<Filter>& filter);
  // Ends the stream's chain in a default renderer when it ends in none.
  HRESULT Render(MediaType type);
  // The filters of the stream's chain, decoder side first.
  std::vector<std::shared_ptr<Filter>> Chain(MediaType type) const;

  // MediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  int GetState() const override;
  // MediaSeeking
  HRESULT GetCurrentPosition(REFERENCE_TIME* position) const override;
  HRESULT GetDuration(REFERENCE_TIME* duration) const override;
  HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME* stop,
                       std::uint32_t stopFlags) override;
  HRESULT CheckCapabilities(std::uint32_t* caps) const override;
  // MediaEvent
  HRESULT SetNotifyWindow(HWND window, UINT message, LPARAM param) override;
  // VideoWindow
  HRESULT SetOwner(QWidget* owner) override;
  HRESULT SetWindowPosition(int left, int top, int width, int height) override;
  HRESULT SetVisible(bool visible) override;
  HRESULT GetVisible(bool* visible) const override;
  QWidget* Window() const override;

  // Size of the decoded pictures; 0 x 0 without a picture stream.
  int VideoWidth() const;
  int VideoHeight() const;
  // What the sound renderer does; inactive without a sound stream or before the first run.
  AudioStatus AudioRendererStatus() const;

 private:
  FilterGraph();
  bool HasStreamLocked(MediaType type) const;

  friend class Engine;
  std::unique_ptr<Engine> FEngine;
};

// Binds to a graph and connects a stream to a filter.
class CaptureGraphBuilder {
 public:
  HRESULT SetFiltergraph(const std::shared_ptr<FilterGraph>& graph);
  // Connects the stream of the type to the sink (which must be in the graph).
  HRESULT RenderStream(MediaType type, const std::shared_ptr<Filter>& sink);

 private:
  std::weak_ptr<FilterGraph> FGraph;
};

// A filter of a kind, as the graphs make them: grabbers, converters and renderers.
std::shared_ptr<Filter> CreateFilter(Filter::Kind kind);

}  // namespace media
