// The program's words in the user's language. The sources hold them in
// English; po/ holds their translations, which gettext's catalogs give on
// Linux (the locale's LC_MESSAGES decides) and which are compiled into the
// program on Windows (the user's interface language decides). A pattern
// holds %s for each value filled in, in order, or %1$s, %2$s, ... where a
// translation puts them in another order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace txtseal::cli {

// The pattern with its values filled in; %% is a per cent sign.
[[nodiscard]] std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// The English text's translation, or the text itself where there is none
// (one file per platform).
[[nodiscard]] const char* translate(const char* english);
// The same for a count: the singular or the plural form, as the language
// forms them.
[[nodiscard]] const char* translateCount(const char* singular, const char* plural, std::uint64_t n);

// A message in the user's language, with its values.
template <typename... Values>
[[nodiscard]] std::string tr(const char* english, const Values&... values) {
  return fill(translate(english), {std::string_view(values)...});
}
template <typename... Values>
[[nodiscard]] std::string trCount(const char* singular, const char* plural, std::uint64_t n,
                                  const Values&... values) {
  return fill(translateCount(singular, plural, n), {std::string_view(values)...});
}

}  // namespace txtseal::cli
