#pragma once
// The floating-point control word: the six exception mask bits of the x87 word (invalid 0x01,
// denormal 0x02, zero divide 0x04, overflow 0x08, underflow 0x10, inexact 0x20), applied to both the
// x87 unit and SSE, which is what double arithmetic uses on x86-64.

#include <cstdint>

constexpr std::uint16_t MCW_EM = 0x3F;

// Sets the exception masks of cw (a set bit masks); pending exception flags are cleared first so that
// unmasking one does not raise it at once. Other bits of the word are kept.
void Set8087CW(std::uint16_t cw);
std::uint16_t Get8087CW();

// Masks every floating-point exception of the calling thread.
void MaskFPUExceptions();
