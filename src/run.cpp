#include "run.h"

#include <memory>

#include "animation.h"
#include "format.h"
#include "options.h"
#include "output_file.h"
#include "source_image.h"

namespace {

// Runs one converter into a freshly made record of its mode.
template <typename Record>
Status convertWith(sourceImage& img, Status (sourceImage::*converter)(Record*), std::unique_ptr<PrgWriter>* out) {
  auto record = std::make_unique<Record>();
  Status s = (img.*converter)(record.get());
  if (s.ok()) *out = std::move(record);
  return s;
}

// A detected singlecolor charset that does not fit becomes hires.
Status fallBackToHires(sourceImage& img, const Status& failure, std::unique_ptr<PrgWriter>* out) {
  progress("falling back to %s because convertToSingleColorCharset %q failed: %v\n", "hires", img.sourceFilename,
           failure);
  img.graphicsType = hires;
  Status s = convertWith(img, &sourceImage::convertToHires, out);
  if (!s.ok()) return errorf("convertToHires %q failed: %v", img.sourceFilename, s);
  return Status::OK();
}

// A detected multicolor charset that does not fit becomes koala. The
// analysis seeks no background colour for charsets, so it is found here.
Status fallBackToKoala(sourceImage& img, const Status& failure, std::unique_ptr<PrgWriter>* out) {
  progress("falling back to %s because convertToMultiColorCharset %q failed: %v\n", "koala", img.sourceFilename,
           failure);
  img.graphicsType = koala;
  Status s = img.findBackgroundColor();
  if (!s.ok()) return errorf("findBackgroundColor %q failed: %v", img.sourceFilename, s);
  s = convertWith(img, &sourceImage::convertToKoala, out);
  if (!s.ok()) return errorf("convertToKoala %q failed: %v", img.sourceFilename, s);
  return Status::OK();
}

// Converts by the analysed mode. Only a detected charset mode may fall back;
// one forced with -mode fails as it is.
Status convert(sourceImage& img, std::unique_ptr<PrgWriter>* out) {
  const std::string& name = img.sourceFilename;
  const bool forced = !options.mode.empty();
  Status s;
  switch (img.graphicsType) {
    case hires:
      s = convertWith(img, &sourceImage::convertToHires, out);
      return s.ok() ? s : errorf("convertToHires %q failed: %v", name, s);
    case koala:
      s = convertWith(img, &sourceImage::convertToKoala, out);
      return s.ok() ? s : errorf("convertToKoala %q failed: %v", name, s);
    case singleColorCharset:
      s = convertWith(img, &sourceImage::convertToSingleColorCharset, out);
      if (s.ok()) return s;
      if (forced) return errorf("convertToSingleColorCharset %q failed: %v", name, s);
      return fallBackToHires(img, s, out);
    case multiColorCharset:
      s = convertWith(img, &sourceImage::convertToMultiColorCharset, out);
      if (s.ok()) return s;
      if (forced) return errorf("convertToMultiColorCharset %q failed: %v", name, s);
      return fallBackToKoala(img, s, out);
    case singleColorSprites:
      s = convertWith(img, &sourceImage::convertToSingleColorSprites, out);
      return s.ok() ? s : errorf("convertToSingleColorSprites %q failed: %v", name, s);
    case multiColorSprites:
      s = convertWith(img, &sourceImage::convertToMultiColorSprites, out);
      return s.ok() ? s : errorf("convertToMultiColorSprites %q failed: %v", name, s);
    default:
      return errorf("unsupported graphicsType for %q", name);
  }
}

}  // namespace

Status processFiles(const std::vector<std::string>& filenames) {
  std::vector<sourceImage> images;
  Status s = newSourceImages(filenames, &images);
  if (!s.ok()) return errorf("newSourceImages failed: %v", s);
  if (images.empty()) return Status::Error("no images found");
  if (images.size() > 1) {
    s = handleAnimation(images);
    if (!s.ok()) return errorf("handleAnimation failed: %v", s);
    return Status::OK();
  }

  sourceImage& img = images.front();
  verbosef("processing file %q", img.sourceFilename);
  s = img.analyze();
  if (!s.ok()) return errorf("analyze %q failed: %v", img.sourceFilename, s);

  std::unique_ptr<PrgWriter> record;
  s = convert(img, &record);
  if (!s.ok()) return s;

  const std::string output = destinationFilename(img.sourceFilename);
  s = writeOutputFile(output, "WriteTo %q failed: %v", [&](ByteSink& sink) {
    int64_t written = 0;
    return record->WriteTo(sink, &written);
  });
  if (!s.ok()) return s;
  progress("converted %q to %q in %q format\n", img.sourceFilename, output, record->mode());
  return Status::OK();
}
