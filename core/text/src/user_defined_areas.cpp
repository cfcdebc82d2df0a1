#include "user_defined_areas.h"

namespace txtseal::codepage {

namespace {

// The user-defined areas of code page 936, which glibc's CP936 leaves out and
// Windows maps to the Private Use Area: rectangles of lead and trail bytes,
// numbered row by row from `first` (0x7F is never a trail byte). Found by
// converting every two-byte code and every character from U+E000 to U+F8FF
// both ways with MultiByteToWideChar and WideCharToMultiByte of code page 936
// under Wine 8.0: these 2,149 codes are where its table and glibc's differ.
// Both directions agree with each other, but for U+F8F5, which Windows writes
// as the single byte 0xFF and never reads back; it stays refused here.
struct UserDefinedArea {
  std::uint8_t leadFirst, leadLast, trailFirst, trailLast;
  char16_t first;

  [[nodiscard]] constexpr bool skipsDelete() const { return trailFirst < 0x7F && 0x7F <= trailLast; }
  [[nodiscard]] constexpr int rowLength() const { return trailLast - trailFirst + 1 - (skipsDelete() ? 1 : 0); }
  [[nodiscard]] constexpr int size() const { return (leadLast - leadFirst + 1) * rowLength(); }
};

constexpr UserDefinedArea kUserDefinedAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000},  // U+E000..U+E233
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234},  // U+E234..U+E4C5
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6},  // U+E4C6..U+E765
    {0xA2, 0xA2, 0xAB, 0xB0, 0xE766},  // U+E766..U+E76B
    {0xA2, 0xA2, 0xE3, 0xE4, 0xE76C},  // U+E76C..U+E76D
    {0xA2, 0xA2, 0xEF, 0xF0, 0xE76E},  // U+E76E..U+E76F
    {0xA2, 0xA2, 0xFD, 0xFE, 0xE770},  // U+E770..U+E771
    {0xA4, 0xA4, 0xF4, 0xFE, 0xE772},  // U+E772..U+E77C
    {0xA5, 0xA5, 0xF7, 0xFE, 0xE77D},  // U+E77D..U+E784
    {0xA6, 0xA6, 0xB9, 0xC0, 0xE785},  // U+E785..U+E78C
    {0xA6, 0xA6, 0xD9, 0xDF, 0xE78D},  // U+E78D..U+E793
    {0xA6, 0xA6, 0xEC, 0xED, 0xE794},  // U+E794..U+E795
    {0xA6, 0xA6, 0xF3, 0xF3, 0xE796},  // U+E796
    {0xA6, 0xA6, 0xF6, 0xFE, 0xE797},  // U+E797..U+E79F
    {0xA7, 0xA7, 0xC2, 0xD0, 0xE7A0},  // U+E7A0..U+E7AE
    {0xA7, 0xA7, 0xF2, 0xFE, 0xE7AF},  // U+E7AF..U+E7BB
    {0xA8, 0xA8, 0x96, 0xA0, 0xE7BC},  // U+E7BC..U+E7C6
    {0xA8, 0xA8, 0xBC, 0xBC, 0xE7C7},  // U+E7C7
    {0xA8, 0xA8, 0xBF, 0xBF, 0xE7C8},  // U+E7C8
    {0xA8, 0xA8, 0xC1, 0xC4, 0xE7C9},  // U+E7C9..U+E7CC
    {0xA8, 0xA8, 0xEA, 0xFE, 0xE7CD},  // U+E7CD..U+E7E1
    {0xA9, 0xA9, 0x58, 0x58, 0xE7E2},  // U+E7E2
    {0xA9, 0xA9, 0x5B, 0x5B, 0xE7E3},  // U+E7E3
    {0xA9, 0xA9, 0x5D, 0x5F, 0xE7E4},  // U+E7E4..U+E7E6
    {0xA9, 0xA9, 0x89, 0x95, 0xE7E7},  // U+E7E7..U+E7F3
    {0xA9, 0xA9, 0x97, 0xA3, 0xE7F4},  // U+E7F4..U+E800
    {0xA9, 0xA9, 0xF0, 0xFE, 0xE801},  // U+E801..U+E80F
    {0xD7, 0xD7, 0xFA, 0xFE, 0xE810},  // U+E810..U+E814
    {0xFE, 0xFE, 0x50, 0xA0, 0xE815},  // U+E815..U+E864
};

}  // namespace

char16_t userDefinedCharacter(std::uint8_t lead, std::uint8_t trail) {
  if (trail == 0x7F) return 0;
  for (const UserDefinedArea& area : kUserDefinedAreas) {
    if (lead < area.leadFirst || lead > area.leadLast || trail < area.trailFirst || trail > area.trailLast) continue;
    const int column = trail - area.trailFirst - (area.skipsDelete() && trail > 0x7F ? 1 : 0);
    return static_cast<char16_t>(area.first + (lead - area.leadFirst) * area.rowLength() + column);
  }
  return 0;
}

bool userDefinedCode(char32_t c, char* out) {
  for (const UserDefinedArea& area : kUserDefinedAreas) {
    if (c < area.first || c - area.first >= static_cast<char32_t>(area.size())) continue;
    const int index = static_cast<int>(c - area.first);
    int trail = area.trailFirst + index % area.rowLength();
    if (area.skipsDelete() && trail >= 0x7F) ++trail;
    out[0] = static_cast<char>(area.leadFirst + index / area.rowLength());
    out[1] = static_cast<char>(trail);
    return true;
  }
  return false;
}

}  // namespace txtseal::codepage
