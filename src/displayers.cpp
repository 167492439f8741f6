#include "displayers.h"

#include "records.h"

void initDisplayers() {
  auto put = [](graphicsType mode, std::span<const uint8_t> program) {
    displayers[mode].assign(program.begin(), program.end());
  };
  put(hires, hiresDisplayer);
  put(koala, koalaDisplayer);
  put(singleColorCharset, sccharsetDisplayer);
  put(multiColorCharset, mccharsetDisplayer);
  put(singleColorSprites, scspritesDisplayer);
  put(multiColorSprites, mcspritesDisplayer);
}
