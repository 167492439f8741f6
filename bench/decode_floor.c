/* The floor a pixfold run is measured against: the least a program can do
 * to decode the same PNG files. Plain C linked only with libpng, so no C++
 * run-time starts; each file is read through stdio and decoded to 8-bit RGB
 * (RGBA where the file has transparency), the form the picture holds, into
 * one buffer, which is then freed.
 * Usage: pixfold_floor FILE.png... */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

static int decode(const char* name) {
  FILE* file = fopen(name, "rb");
  if (!file) {
    perror(name);
    return 1;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  unsigned char* pixels = NULL;
  png_bytep* rows = NULL;
  if (!info || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "%s: not a PNG libpng can read\n", name);
    png_destroy_read_struct(&png, &info, NULL);
    free(pixels);
    free(rows);
    fclose(file);
    return 1;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  pixels = malloc(rowBytes * height);
  rows = malloc(sizeof *rows * height);
  if (!pixels || !rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; y++) rows[y] = pixels + y * rowBytes;
  png_read_image(png, rows);
  png_read_end(png, NULL);
  png_destroy_read_struct(&png, &info, NULL);
  free(rows);
  free(pixels);
  fclose(file);
  return 0;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (decode(argv[i])) return 1;
  }
  return 0;
}
