/*
 * Passes the command line to pixfoldMain and returns its result as exit status.
 */
#include "entry.h"

int main(int argc, char** argv) { return pixfoldMain(argc, argv); }
