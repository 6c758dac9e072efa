/*
 * Presents the floating-point exception masks as an x87 control word. On x86 the saved environment
 * is edited and loaded back; elsewhere the word is translated to and from the C library's trap
 * switches.
 */
#include "platform/win/FloatControl.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)

void Set8087CW(std::uint16_t cw) {
  std::fenv_t env;
  std::fegetenv(&env);
  // With all six bits set this is 0x3F, which becomes 0x1F80 when shifted into MXCSR below.
  const unsigned mask = cw & MCW_EM;
  env.__control_word = static_cast<unsigned short>((env.__control_word & ~MCW_EM) | mask);
  // The status word keeps its exception flags at the same positions as the masks, so MCW_EM clears
  // them too.
  env.__status_word = static_cast<unsigned short>(env.__status_word & ~MCW_EM);
#if defined(__x86_64__) || defined(__SSE__)
  // MXCSR holds the same six masks at bits 7..12 and the flags at bits 0..5.
  env.__mxcsr = (env.__mxcsr & ~(MCW_EM << 7) & ~MCW_EM) | (mask << 7);
#endif
  std::fesetenv(&env);
}

std::uint16_t Get8087CW() {
  std::fenv_t env;
  std::fegetenv(&env);
  return env.__control_word;
}

#else

void Set8087CW(std::uint16_t cw) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const int masked = cw & MCW_EM;
  int enable = 0;
  // A clear mask bit enables a trap: 0x3B lacks only 0x04 and so enables FE_DIVBYZERO alone. The
  // denormal bit 0x02 is not translated.
  if (!(masked & 0x01)) enable |= FE_INVALID;
  if (!(masked & 0x04)) enable |= FE_DIVBYZERO;
  if (!(masked & 0x08)) enable |= FE_OVERFLOW;
  if (!(masked & 0x10)) enable |= FE_UNDERFLOW;
  if (!(masked & 0x20)) enable |= FE_INEXACT;
  fedisableexcept(FE_ALL_EXCEPT & ~enable);
  if (enable) feenableexcept(enable);
}

std::uint16_t Get8087CW() {
  const int enabled = fegetexcept();
  // Starts fully masked, so the denormal bit reads as set here.
  std::uint16_t cw = MCW_EM;
  if (enabled & FE_INVALID) cw &= ~0x01;
  if (enabled & FE_DIVBYZERO) cw &= ~0x04;
  if (enabled & FE_OVERFLOW) cw &= ~0x08;
  if (enabled & FE_UNDERFLOW) cw &= ~0x10;
  if (enabled & FE_INEXACT) cw &= ~0x20;
  return cw;
}

#endif

void MaskFPUExceptions() { Set8087CW(static_cast<std::uint16_t>(Get8087CW() | MCW_EM)); }
