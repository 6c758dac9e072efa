#include "tests/platform/encoder/StreamCheck.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "tests/fixtures/clips/Programs.h"

namespace {

// Reads bits from a byte position onwards.
class Bits {
 public:
  Bits(const QByteArray& data, qsizetype at) : D(data), Pos(at * 8) {}
  unsigned Take(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i, ++Pos) {
      const qsizetype byte = Pos / 8;
      const int bit = byte < D.size() ? (static_cast<unsigned char>(D[byte]) >> (7 - Pos % 8)) & 1 : 0;
      v = v << 1 | unsigned(bit);
    }
    return v;
  }

 private:
  const QByteArray& D;
  qsizetype Pos;
};

qsizetype NextStartCode(const QByteArray& d, qsizetype from) {
  for (qsizetype i = from; i + 3 < d.size(); ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) return i;
  return d.size();
}

constexpr double kRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};

}  // namespace

VideoStreamReport CheckVideoBuffer(const QByteArray& d) {
  VideoStreamReport r;
  // Access units: each picture with the sequence and group headers that come before it.
  std::vector<qsizetype> starts;
  std::vector<unsigned> delays;
  bool open = false;  // an access unit has begun and holds no picture yet
  for (qsizetype at = NextStartCode(d, 0); at < d.size(); at = NextStartCode(d, at + 3)) {
    const auto code = static_cast<unsigned char>(d[at + 3]);
    if (code == 0xB3 && r.headerBitRate == 0) {
      Bits b(d, at + 4);
      b.Take(12), b.Take(12), b.Take(4);
      const unsigned rateCode = b.Take(4);
      r.frameRate = rateCode < 9 ? kRates[rateCode] : 0;
      r.headerBitRate = (long long)b.Take(18) * 400;
      b.Take(1);
      r.headerBufferBits = (long long)b.Take(10) * 16384;
    }
    if (code == 0xB3 || code == 0xB8 || code == 0x00) {
      if (!open) starts.push_back(at);
      open = code != 0x00;
      if (code == 0x00) {
        Bits b(d, at + 4);
        b.Take(10);
        const unsigned type = b.Take(3);
        if (starts.size() == 1) r.firstPictureType = " IPBD"[type < 5 ? type : 0];
        delays.push_back(b.Take(16));
      }
    }
  }
  if (r.headerBitRate == 0 || r.frameRate == 0 || starts.empty() || delays.size() != starts.size()) {
    r.problem = "no readable sequence of pictures";
    return r;
  }
  starts.push_back(d.size());
  long long total = 0;
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    r.pictureBits.push_back((long long)(starts[i + 1] - starts[i]) * 8);
    total += r.pictureBits.back();
  }
  r.averageBitRate = double(total) * r.frameRate / double(r.pictureBits.size());
  r.variable = delays.front() == 0xFFFF;

  // Bits arrive at the stated rate; each picture leaves the buffer whole at its decoding time.
  // A variable-rate buffer stops filling when full and starts full; a constant-rate one starts
  // as the first picture's delay says and must never overflow.
  const double rate = double(r.headerBitRate), size = double(r.headerBufferBits), step = rate / r.frameRate;
  double fill = r.variable ? size : rate * delays.front() / 90000.0;
  for (size_t i = 0; i < r.pictureBits.size(); ++i) {
    if (!r.variable)
      r.delayGapBits = std::max(r.delayGapBits, (long long)std::llround(std::fabs(fill - rate * delays[i] / 90000.0)));
    if (fill < double(r.pictureBits[i]) && r.underflowAt < 0) r.underflowAt = (long long)i;
    fill -= double(r.pictureBits[i]);
    fill += step;
    if (r.variable) {
      fill = std::min(fill, size);
    } else if (fill > size + 8 && r.overflowAt < 0) {
      r.overflowAt = (long long)i;
    }
  }
  return r;
}

QByteArray VideoElementaryStream(const QString& programStream, bool mpeg1) {
  return RunProgram("ffmpeg", {"-v", "error", "-i", programStream, "-map", "0:v:0", "-c", "copy", "-f",
                               mpeg1 ? "mpeg1video" : "mpeg2video", "-"})
      .out;
}

long long PeakMuxRate(const QString& programStream) {
  QFile f(programStream);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray d = f.readAll();
  struct Pack {
    double seconds;
    qsizetype bytes;
  };
  std::vector<Pack> packs;
  std::vector<qsizetype> at;
  for (qsizetype i = NextStartCode(d, 0); i < d.size(); i = NextStartCode(d, i + 4)) {
    if (static_cast<unsigned char>(d[i + 3]) != 0xBA) continue;
    Bits b(d, i + 4);
    // '01' (MPEG-2) or '0010' (MPEG-1), then 33 bits of clock in three marked parts.
    const bool mpeg2 = (static_cast<unsigned char>(d[i + 4]) >> 6) == 1;
    b.Take(mpeg2 ? 2 : 4);
    long long scr = (long long)b.Take(3) << 30;
    b.Take(1);
    scr |= (long long)b.Take(15) << 15;
    b.Take(1);
    scr |= b.Take(15);
    scr *= 300;
    if (mpeg2) scr += (b.Take(1), b.Take(9));
    packs.push_back({double(scr) / 27e6, 0});
    at.push_back(i);
  }
  at.push_back(d.size());
  for (size_t k = 0; k < packs.size(); ++k) packs[k].bytes = at[k + 1] - at[k];
  // The packs from each one on, over at least a second of their clock, against that time.
  long long peak = 0;
  size_t j = 0;
  long long sum = 0;
  for (size_t i = 0; i < packs.size(); ++i) {
    if (j < i) j = i, sum = 0;
    while (j < packs.size() && packs[j].seconds < packs[i].seconds + 1.0) sum += packs[j++].bytes;
    if (j == packs.size()) break;
    // An MPEG-1 clock counts whole 90 kHz ticks: each pack may start up to one tick early.
    const double span = packs[j].seconds - packs[i].seconds + double(j - i) / 90000.0;
    peak = std::max(peak, (long long)(double(sum) * 8 / span));
    sum -= packs[i].bytes;
  }
  return peak;
}
