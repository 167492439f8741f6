#include "entry.h"

#include "format.h"

// Placeholder until the option parser lands.
int pixfoldMain(int, char**) {
  printOut("pixfold %v by quorrin\n", "0.8");
  return 0;
}
