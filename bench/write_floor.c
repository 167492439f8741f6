/* The least that writing a batch's outputs costs: COUNT files of SIZE
 * bytes, each written to a temporary name and renamed over its output as
 * pixfold does, by THREADS threads taking the next number from a shared
 * counter, and no conversion at all. Run twice into one directory, the
 * second run replaces every file, as a repeated build does.
 * Usage: pixfold_write_floor THREADS COUNT SIZE DIR */
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_int next;
static int count, size;
static const char* dir;
static char* bytes;

static void* writeFiles(void* unused) {
  (void)unused;
  char temp[4096], name[4096];
  for (int i = atomic_fetch_add(&next, 1); i < count; i = atomic_fetch_add(&next, 1)) {
    snprintf(temp, sizeof temp, "%s/.out%04d.tmp", dir, i);
    snprintf(name, sizeof name, "%s/out%04d.prg", dir, i);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes, (size_t)size) != size || close(fd) != 0 || rename(temp, name) != 0) {
      perror(temp);
      exit(1);
    }
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s THREADS COUNT SIZE DIR\n", argv[0]);
    return 2;
  }
  int threads = atoi(argv[1]);
  count = atoi(argv[2]);
  size = atoi(argv[3]);
  dir = argv[4];
  if (threads < 1 || threads > 256 || count < 0 || size < 0) return 2;
  bytes = calloc((size_t)size + 1, 1);
  pthread_t workers[256];
  for (int t = 0; t < threads; t++) pthread_create(&workers[t], NULL, writeFiles, NULL);
  for (int t = 0; t < threads; t++) pthread_join(workers[t], NULL);
  return 0;
}
