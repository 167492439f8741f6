/// The six displayer programs, assembled from display/*.s at build time.
#pragma once

/// Fills `displayers` (records.h) with the program of every mode.
void initDisplayers();
