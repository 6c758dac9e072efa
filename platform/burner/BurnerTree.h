#pragma once
// Inside of the DVD-Video file-system tree, shared by the image builder and the writer. The tree
// holds no image: genisoimage streams it when the track is written.

#include "platform/burner/BurnerLibrary.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

struct SdkTreeNodeObject {
  SdkTreeObject* tree = nullptr;
};

struct SdkTreeObject {
  std::unique_ptr<QTemporaryDir> staging;  // a link to a VIDEO_TS folder given itself
  QStringList arguments;                   // genisoimage's arguments, the output left out
  int64_t bytes = 0;                       // as genisoimage -print-size counts it
  SdkTreeNodeObject root;
};

// genisoimage writing the tree to a pipe.
class SdkTreeStream {
 public:
  SdkTreeStream() = default;
  ~SdkTreeStream();  // kills a maker still running and waits for it
  SdkTreeStream(const SdkTreeStream&) = delete;
  SdkTreeStream& operator=(const SdkTreeStream&) = delete;

  // Answers the read end of the pipe (the caller owns it), or -1 with *error filled.
  int Start(const SdkTreeObject& tree, QString* error);
  // Without waiting: -1 while the maker runs, 0 when it ended well, 1 with *error filled when
  // it failed.
  int Poll(QString* error);
  // Waits for the maker; false with *error filled when it failed or was killed.
  bool Finish(QString* error);

 private:
  pid_t FPid = -1;
  bool FEnded = false;
  int FStatus = 0;
  bool Ended(int status, QString* error);
  int FErrors = -1;  // an anonymous memory file holding the maker's error output
  QString ErrorText() const;
};

// Fills an exception text (always terminated) and status; answers code.
int SdkFail(char* text, size_t size, uint32_t* status, int code, uint32_t statusCode,
            const QString& message);
