/* A stand-in ASPI library for the loader's tests: no adapters, every request fails. */
#include <stdint.h>

uint32_t GetASPI32SupportInfo(void) { return 0x0100; }
#ifndef FAKE_ASPI_BROKEN
uint32_t SendASPI32Command(void* srb) {
  ((uint8_t*)srb)[1] = 0x82;
  return 0x82;
}
#endif
