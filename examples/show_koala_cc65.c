/* pixfold -f c -o koala.h PICTURE && cl65 -t c64 -O -o show.prg show_koala_cc65.c
   Shows the koala picture of koala.h from VIC-II bank 3: the screen at
   $C000, the bitmap at $E000 (under the KERNAL ROM: the CPU writes there
   and the VIC-II reads that RAM), clear of the program and its stack. */
#include <string.h>

#include "koala.h"

#define POKE(address, value) (*(volatile unsigned char*)(address) = (value))
#define PEEK(address) (*(volatile unsigned char*)(address))

int main(void) {
  memcpy((void*)0xe000, koala_bitmap, KOALA_BITMAP_SIZE);
  memcpy((void*)0xc000, koala_screen, KOALA_SCREEN_SIZE);
  memcpy((void*)0xd800, koala_colorram, KOALA_COLORRAM_SIZE);
  POKE(0xd020, koala_border);
  POKE(0xd021, koala_background);
  POKE(0xdd00, PEEK(0xdd00) & 0xfc); /* bank 3 */
  POKE(0xd018, 0x08);                /* screen at +$0000, bitmap at +$2000 */
  POKE(0xd011, 0x3b);                /* bitmap mode */
  POKE(0xd016, 0x18);                /* multicolour */
  for (;;) {
  }
  return 0;
}
