#pragma once
// The chapter page of one clip: a plain record, kept here on its own so that the project's list of
// pages can be declared with the other globals. The four arrays have one entry per chapter (chapter
// 0 first). The record frees none of the objects it points at: the menu designer's ClearChapterPage
// does. The thumbnails and time labels are the designer's components; the pictures are the page's:
// PageBackground at the picture's own size, each snapshot at its frame's size.

#include <vector>

class QImage;
class TLabel;
class TKvr_Image;
class TKvr_MovieImage;

struct DVDChapter {
  TKvr_MovieImage* Clip = nullptr;
  std::vector<TLabel*> TimeLabels;
  QImage* PageBackground = nullptr;
  std::vector<double> Times;  // start of each chapter in the source clip, seconds
  std::vector<TKvr_Image*> Thumbnails;
  std::vector<QImage*> Snapshots;
};
