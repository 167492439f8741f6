#include "displayers.h"

#include "records.h"

// Placeholder until the assembled programs are embedded.
void initDisplayers() {}
