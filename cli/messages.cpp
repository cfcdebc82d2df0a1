/*
 * Fills a message pattern with its values in one pass: %% becomes a per cent sign, %s takes the
 * next value in order and %N$s the N-th counted from one. A value past the end gives nothing, and
 * any other % is copied as it stands.
 */
#include "messages.h"

#include <cstddef>
#include <vector>

namespace txtseal::cli {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  const std::vector<std::string_view> given(values);
  std::string out;
  out.reserve(pattern.size());
  std::size_t next = 0;  // the value the next plain %s takes
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (pattern[i + 1] == 's') {
      if (next < given.size()) out += given[next];
      ++next;
      ++i;
      continue;
    }
    // %N$s: the N-th value.
    std::size_t at = i + 1;
    std::size_t n = 0;
    while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9') n = 10 * n + static_cast<std::size_t>(pattern[at++] - '0');
    if (n > 0 && at + 1 < pattern.size() && pattern[at] == '$' && pattern[at + 1] == 's') {
      if (n <= given.size()) out += given[n - 1];
      i = at + 1;
      continue;
    }
    // This is not a placeholder, as in "%d" or "%0$s": only the % is copied here, and the
    // characters after it follow as plain text.
    out += pattern[i];
  }
  return out;
}

}  // namespace txtseal::cli
