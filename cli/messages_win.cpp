// The translations compiled into the program from po/ (a catalog in
// gettext's binary form, made by msgfmt at build time), chosen by the
// user's interface language: Windows has no gettext to ask.
#include <windows.h>

#include <cstring>
#include <string_view>

#include "messages.h"

namespace txtseal::cli {

extern const unsigned char kChineseCatalog[];
extern const std::size_t kChineseCatalogSize;

namespace {

// A compiled catalog: a header, then two tables of (length, offset) pairs,
// the English texts sorted as strcmp sorts them and their translations in
// the same order. A text with a plural holds both forms, each ended by a
// zero byte; so does its translation, one form per plural form.
class Catalog {
 public:
  Catalog() = default;
  Catalog(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {
    if (size_ < 20 || word(0) != kMagic) {
      bytes_ = nullptr;
      return;
    }
    count_ = word(8);
    originals_ = word(12);
    translations_ = word(16);
    if (originals_ > size_ || translations_ > size_ || count_ > (size_ - originals_) / 8 ||
        count_ > (size_ - translations_) / 8) {
      bytes_ = nullptr;
      return;
    }
    // The header, the translation of "", tells how many plural forms the
    // language has; a catalog of one form (Chinese) uses it for every count.
    if (const char* header = find(""); header != nullptr && std::strstr(header, "nplurals=1;") != nullptr) {
      oneForm_ = true;
    }
  }

  // The translation of english, or nothing.
  [[nodiscard]] const char* find(const char* english) const {
    if (bytes_ == nullptr) return nullptr;
    std::size_t low = 0;
    std::size_t high = count_;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      const char* original = string(originals_, middle);
      if (original == nullptr) return nullptr;
      const int order = std::strcmp(english, original);
      if (order == 0) return string(translations_, middle);
      if (order < 0) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return nullptr;
  }

  // The form for count n of a translation with plural forms: Chinese has
  // one; the other languages two, the first for one.
  [[nodiscard]] const char* form(const char* forms, std::uint64_t n) const {
    if (oneForm_ || n == 1) return forms;
    return forms + std::strlen(forms) + 1;
  }

 private:
  static constexpr std::uint32_t kMagic = 0x950412DE;

  [[nodiscard]] std::uint32_t word(std::size_t at) const {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes_ + at, sizeof value);  // msgfmt writes the machine's byte order
    return value;
  }
  // The k-th string of a table, ended by a zero byte within the catalog.
  [[nodiscard]] const char* string(std::size_t table, std::size_t k) const {
    const std::size_t length = word(table + 8 * k);
    const std::size_t offset = word(table + 8 * k + 4);
    if (offset > size_ || length >= size_ - offset || bytes_[offset + length] != 0) return nullptr;
    return reinterpret_cast<const char*>(bytes_ + offset);
  }

  const unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t count_ = 0;
  std::size_t originals_ = 0;
  std::size_t translations_ = 0;
  bool oneForm_ = false;
};

// Chinese in any region reads the window's Simplified Chinese, as on Linux
// (where the catalog is installed as zh_CN and as zh); every other language
// English.
const Catalog& userCatalog() {
  static const Catalog catalog = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE
                                     ? Catalog(kChineseCatalog, kChineseCatalogSize)
                                     : Catalog();
  return catalog;
}

}  // namespace

const char* translate(const char* english) {
  const char* translated = userCatalog().find(english);
  return translated != nullptr && *translated != '\0' ? translated : english;
}

const char* translateCount(const char* singular, const char* plural, std::uint64_t n) {
  const char* forms = userCatalog().find(singular);
  if (forms == nullptr || *forms == '\0') return n == 1 ? singular : plural;
  return userCatalog().form(forms, n);
}

}  // namespace txtseal::cli
