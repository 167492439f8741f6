#include "animation.h"

// Placeholder until the animation run lands.
Status handleAnimation(std::vector<sourceImage>&) { return Status::Error("animations are not supported yet"); }
