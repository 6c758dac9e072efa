#pragma once
// One subpicture multiplex through the authoring library: load it, hand spumux_main the three
// paths in their buffers, release it. The title menu, the chapter pages and the subtitles all
// go through here.

#include <QString>
#include <atomic>
#include <functional>

enum class TSpumuxResult { Done, NoLibrary, NoSpumux, PathTooLong, Failed };

struct TSpumuxOutcome {
  TSpumuxResult Result = TSpumuxResult::Failed;
  QString Error;  // the library's account when it raised
};

// percentCell (optional) receives the library's percent counter before the job and null after it.
TSpumuxOutcome RunSpumux(const QString& controlFile, const QString& inputVob, const QString& outputVob,
                         const std::function<void(const std::atomic<int>*)>& percentCell = {});
