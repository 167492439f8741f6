#include "run.h"

#include "format.h"
#include "options.h"
#include "source_image.h"

Status processFiles(const std::vector<std::string>& filenames) {
  std::vector<sourceImage> images;
  Status s = newSourceImages(filenames, &images);
  if (!s.ok()) return errorf("newSourceImages failed: %v", s);
  if (images.empty()) return Status::Error("no images found");
  // Analysis, conversion and writing follow.
  return Status::OK();
}
