#pragma once
// The data of one source clip: what the clip loading thread fills and the encoding, authoring,
// subtitle and burn stages read. The clip's thumbnail control carries it; production code takes
// the record alone and needs no widget.

#include <QByteArray>
#include <QString>

struct TClipRecord {
  QString ClipName;    // the source file's name with extension, without its folder
  QString FilePath;    // full path of the source file
  QString OutputName;  // name of the encoded output file
  // FilePath as the media layer opens it (UTF-8, as FFmpeg takes file names); no length bound.
  QByteArray FilePathBuffer;
  double FrameRate = 0;
  double AudioDuration = 0;  // seconds
  double VideoDuration = 0;  // seconds; AudioDuration when there is no video stream
  double MediaDuration = 0;  // the larger of the two
  double StartPoint = 0;     // trim start, seconds
  double EndPoint = 0;       // trim end, seconds; MediaDuration once loaded
  int AudioChannels = 0;     // number of audio streams
  int VideoChannels = 0;     // number of video streams
  int VideoWidth = 0;        // 0: not determined
  int VideoHeight = 0;
  int PixelAspectNum = 1;  // the shape of the source's pixels (sample aspect ratio)
  int PixelAspectDen = 1;
  int AspectRatio = 1;  // 0 square pixels, 1 4:3, 2 16:9
  bool CanSeek = true;
  int ClipIndex = 0;  // position in MyMovieImage
  bool AutoLetterBox = true;
  QString SubtitleFile;  // SubRip file; empty: none
  int SubtitleFontSize = 24;
  int SubtitleLanguage = 0;  // index into the disc-language lists
  QString SubtitleFontName = QStringLiteral("Arial");
  QString VideoCodecName;  // as the encoder library reports it; at most 511 characters
};
