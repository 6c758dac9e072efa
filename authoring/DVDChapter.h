#pragma once
// The chapter page of one clip: a plain record, kept here on its own so that the project's list of
// pages can be declared with the other globals. The record owns none of the objects it points at.

#include <vector>

class QImage;
class TLabel;
class TKvr_Image;
class TKvr_MovieImage;

struct DVDChapter {
  TKvr_MovieImage* Clip = nullptr;
  std::vector<TLabel*> TimeLabels;
  QImage* PageBackground = nullptr;
  std::vector<double> Times;
  std::vector<TKvr_Image*> Thumbnails;
  std::vector<QImage*> Snapshots;
};
