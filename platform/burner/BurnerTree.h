#pragma once
// Inside of the DVD-Video file-system tree, shared by the image builder and the writer.

#include "platform/burner/BurnerLibrary.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

struct SdkTreeNodeObject {
  SdkTreeObject* tree = nullptr;
};

struct SdkTreeObject {
  std::unique_ptr<QTemporaryDir> folder;  // holds the image; removed with the tree
  QString imagePath;
  QByteArray imagePathText;
  int64_t bytes = 0;
  SdkTreeNodeObject root;
};

// Fills an exception text (always terminated) and status; answers code.
int SdkFail(char* text, size_t size, uint32_t* status, int code, uint32_t statusCode,
            const QString& message);
