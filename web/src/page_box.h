// The page's content box, a browser's text area.
#pragma once

#include <cstddef>

namespace txtseal::web {

// The most the box takes, in UTF-16 code units (a CR LF counting as two, as
// in the windows): the text area lays out its whole text again at each key,
// which with a million characters takes about 70 ms on a desktop (a phone
// takes a few times that), and twice that with two million.
inline constexpr std::size_t kContentLimit = 1'000'000;

}  // namespace txtseal::web
