#pragma once
// Helpers of the encoder tests: running one job to its notification, and reading what it wrote
// with independent programs (ffprobe, ffmpeg, dvdauthor, spumux, vcdxbuild).

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "platform/encoder/EncoderLibrary.h"
#include "tests/fixtures/clips/Programs.h"

enum class Disc { DvdPal, DvdNtsc, SvcdPal, SvcdNtsc, VcdPal, VcdNtsc };

// The job record for a disc target, as the production windows fill it (margins left at 0).
EncoderParams ParamsFor(Disc disc, int aspect = 1);
bool IsPal(Disc disc);
bool IsDvd(Disc disc);

struct JobResult {
  LPARAM code = 0;
  int notifications = 0;
};

// Runs one job to its WM_ENCODER_NOTIFY (at most timeoutMs) and waits a little longer to count
// late messages. onProgress, when set, is called every 20 ms while the job runs.
JobResult RunJob(const EncoderParams& params, const std::string& input, const std::string& output,
                 double start = 0, double end = 0, std::uint32_t threads = ENCODER_RUN_ALL_CORES,
                 const std::function<void()>& onProgress = {}, int timeoutMs = 120000);


// ffprobe's view of a file: its "format" and first video and audio stream objects.
struct Probe {
  bool ok = false;
  QJsonObject format, video, audio;
  int audioStreams = 0;
};
Probe ProbeFile(const QString& path);

// Every picture of the file's video as 8-bit luma, in decoding order.
std::vector<QByteArray> LumaFrames(const QString& path, int width, int height);

// dvdauthor takes the VOB as a title without warnings.
bool DvdauthorAccepts(const QString& vob, bool pal, QString* log);
// vcdxbuild builds a cue/bin image of the MPEG file for class "svcd" or "vcd" (version 2.0).
bool VcdxbuildAccepts(const QString& mpg, bool svcd, QString* log);

QByteArray FileHash(const QString& path);
// Names in the folder other than the listed ones (hidden files included).
QStringList OtherFiles(const QString& folder, const QStringList& known);
