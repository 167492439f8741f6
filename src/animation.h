/// The animation run: several images become a koala animation (first frame
/// plus one file of changed cells per frame) or one sprite animation file.
#pragma once

#include <vector>

#include "source_image.h"
#include "status.h"

/// Analyses, converts and writes all images as frames of one animation.
Status handleAnimation(std::vector<sourceImage>& images);
