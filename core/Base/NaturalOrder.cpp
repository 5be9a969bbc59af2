// Natural file-name comparison by digit runs.
#include "Base/NaturalOrder.h"

#include <QString>

namespace zoetra {

namespace {

struct DigitRun {
  QStringView digits;  // without leading zeros
  qsizetype zeros = 0;
};

// Reads the digit run starting at `at` and moves `at` past it.
DigitRun readRun(QStringView text, qsizetype& at) {
  const qsizetype start = at;
  while (at < text.size() && text[at].isDigit()) ++at;
  qsizetype first = start;
  while (first < at - 1 && text[first].digitValue() == 0) ++first;
  return {text.mid(first, at - first), first - start};
}

int compareRuns(const DigitRun& a, const DigitRun& b) {
  // Without leading zeros, a longer run is the larger number; equal lengths compare digit by digit.
  // Lengths, not parsed integers, so runs of any length never overflow.
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  for (qsizetype i = 0; i < a.digits.size(); ++i) {
    const int da = a.digits[i].digitValue();
    const int db = b.digits[i].digitValue();
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

}  // namespace

int naturalCompare(QStringView a, QStringView b) {
  qsizetype i = 0;
  qsizetype j = 0;
  int zerosTieBreak = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      const DigitRun ra = readRun(a, i);
      const DigitRun rb = readRun(b, j);
      if (const int c = compareRuns(ra, rb)) return c;
      if (zerosTieBreak == 0 && ra.zeros != rb.zeros) zerosTieBreak = ra.zeros < rb.zeros ? -1 : 1;
      continue;
    }
    const char32_t ca = a[i].toCaseFolded().unicode();
    const char32_t cb = b[j].toCaseFolded().unicode();
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  if (zerosTieBreak) return zerosTieBreak;
  return a.compare(b, Qt::CaseSensitive);
}

}  // namespace zoetra
