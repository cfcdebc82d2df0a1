// Writes the table of code page 936 that the web backend (code_page_936_web.cpp)
// converts with: glibc's iconv CP936 of the machine that builds it, which the
// Linux program converts through, asked about every code and every character.
// Run by the build on the build machine itself:
//
//   make_code_page_936_web_table OUT.inc
//
// The table holds only what glibc does; the user-defined areas, which glibc
// leaves out, are laid over it by the backend from the one table they have.
// It also tells how glibc reads: a two-byte code first, else the lead byte
// alone, else nothing. Where glibc does not read as that model says, this
// stops with a message and the build fails, rather than ship a table that
// would read a file differently from the Linux program.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kCodePage = "CP936";

// A conversion descriptor, released with the object.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) fail(std::string("iconv cannot convert to ") + to + " from " + from);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in` as a whole text: the output and how many bytes of `in`
  // were read before the conversion stopped (all of them on success).
  struct Result {
    std::string out;
    std::size_t read = 0;
    bool ok = false;
  };
  Result convert(const std::string& in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial state
    std::string out(16, '\0');
    char* from = const_cast<char*>(in.data());
    std::size_t fromLeft = in.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool ok = iconv(cd_, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd_, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1);
    out.resize(out.size() - toLeft);
    return {out, in.size() - fromLeft, ok};
  }

  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "make_code_page_936_web_table: %s\n", why.c_str());
    std::exit(1);
  }

 private:
  iconv_t cd_;
};

// The characters of a UTF-16 little-endian string; fails on more than one.
char16_t onlyCharacter(const std::string& utf16, const char* what) {
  if (utf16.size() != 2) Converter::fail(std::string("not one character of the Basic Multilingual Plane: ") + what);
  return static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) | static_cast<unsigned char>(utf16[1]) << 8);
}

std::string hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr int kTrailFirst = 0x40, kTrailLast = 0xFE;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_code_page_936_web_table OUT.inc\n");
    return 2;
  }
  Converter decoder("UTF-16LE", kCodePage);
  Converter encoder(kCodePage, "UTF-16LE");

  // Each byte alone, as a text's last byte: a character, or none (0).
  char16_t single[256] = {};
  for (int b = 1; b < 256; ++b) {
    const auto r = decoder.convert(std::string(1, static_cast<char>(b)));
    if (r.ok) single[b] = onlyCharacter(r.out, ("byte " + hex(b)).c_str());
    if (b < 0x80 && single[b] != b) Converter::fail("byte " + hex(b) + " is not ASCII");
  }

  // Each pair of bytes: a two-byte code, or glibc reads the first byte as it
  // reads it alone.
  std::vector<char16_t> pairs((kLeadLast - kLeadFirst + 1) * (kTrailLast - kTrailFirst + 1), 0);
  for (int lead = 0x80; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
      const auto r = decoder.convert(in);
      const std::string code = hex(lead << 8 | trail);
      const std::size_t firstRead = r.ok ? (r.out.size() == 2 ? 2 : 1) : r.read;
      if (firstRead == 2) {
        if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast || trail == 0x7F) {
          Converter::fail("two-byte code " + code + " outside the lead and trail ranges");
        }
        pairs[(lead - kLeadFirst) * (kTrailLast - kTrailFirst + 1) + (trail - kTrailFirst)] =
            onlyCharacter(r.out, code.c_str());
        continue;
      }
      const bool leadRead = firstRead == 1 && (r.ok || r.out.size() >= 2);
      const char16_t asRead = leadRead ? onlyCharacter(r.out.substr(0, 2), code.c_str()) : 0;
      if (asRead != single[lead]) Converter::fail("the lead byte of " + code + " reads unlike the byte alone");
    }
  }

  // What the table read backwards gives, the lowest code first where two
  // codes give one character; where glibc writes a character otherwise, an
  // exception.
  std::map<char16_t, unsigned> backwards;
  for (int b = 0x80; b < 256; ++b) {
    if (single[b] != 0) backwards.emplace(single[b], b);
  }
  for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
    for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
      const char16_t c = pairs[(lead - kLeadFirst) * (kTrailLast - kTrailFirst + 1) + (trail - kTrailFirst)];
      if (c != 0) backwards.emplace(c, static_cast<unsigned>(lead << 8 | trail));
    }
  }
  std::vector<std::pair<char16_t, unsigned>> exceptions;
  // Characters glibc writes as nothing at all, without an error.
  std::vector<unsigned> dropped;
  for (unsigned c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string in{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    const auto r = encoder.convert(in);
    unsigned code = 0;
    if (r.ok && r.out.empty()) {
      dropped.push_back(c);
      continue;
    }
    if (r.ok) {
      if (r.out.size() == 1) code = static_cast<unsigned char>(r.out[0]);
      else if (r.out.size() == 2) code = static_cast<unsigned char>(r.out[0]) << 8 | static_cast<unsigned char>(r.out[1]);
      else Converter::fail("U+" + hex(c) + " is written in " + std::to_string(r.out.size()) + " bytes");
    }
    const auto found = backwards.find(static_cast<char16_t>(c));
    const unsigned expected = found == backwards.end() ? 0 : found->second;
    if (code != expected) exceptions.emplace_back(static_cast<char16_t>(c), code);
  }
  // No character past the Basic Multilingual Plane has a code; some are
  // dropped.
  for (unsigned c = 0x10000; c <= 0x10FFFF; ++c) {
    const unsigned high = 0xD800 + ((c - 0x10000) >> 10), low = 0xDC00 + ((c - 0x10000) & 0x3FF);
    const std::string in{static_cast<char>(high & 0xFF), static_cast<char>(high >> 8), static_cast<char>(low & 0xFF),
                         static_cast<char>(low >> 8)};
    const auto r = encoder.convert(in);
    if (r.ok && r.out.empty()) dropped.push_back(c);
    else if (r.ok) Converter::fail("U+" + hex(c) + " has a code");
  }

  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) Converter::fail(std::string("cannot write ") + argv[1]);
  std::fprintf(out, "// Generated by make_code_page_936_web_table from this machine's iconv %s.\n\n", kCodePage);
  std::fprintf(out, "constexpr int kLeadFirst = 0x%X, kLeadLast = 0x%X, kTrailFirst = 0x%X, kTrailLast = 0x%X;\n\n",
               kLeadFirst, kLeadLast, kTrailFirst, kTrailLast);
  std::fprintf(out, "// The character each byte from 0x80 up stands for alone; 0 for none.\n");
  std::fprintf(out, "constexpr char16_t kSingleBytes[128] = {");
  for (int b = 0x80; b < 256; ++b) std::fprintf(out, "%s0x%X,", b % 16 == 0 ? "\n   " : " ", single[b]);
  std::fprintf(out, "\n};\n\n");
  std::fprintf(out, "// The character of each two-byte code, row by row of lead bytes; 0 for none.\n");
  std::fprintf(out, "constexpr char16_t kTwoByteCodes[%zu] = {", pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::fprintf(out, "%s0x%X,", i % 16 == 0 ? "\n   " : " ", pairs[i]);
  }
  std::fprintf(out, "\n};\n\n");
  std::fprintf(out, "// Characters written otherwise than the tables read backwards (the lowest code\n"
                    "// first) give: their code, or 0 where none is written.\n");
  std::fprintf(out, "constexpr std::size_t kWrittenOtherwiseCount = %zu;\n", exceptions.size());
  std::fprintf(out, "constexpr struct {\n  char16_t character;\n  std::uint16_t code;\n} kWrittenOtherwise[%zu] = {",
               exceptions.empty() ? 1 : exceptions.size());
  for (const auto& [c, code] : exceptions) std::fprintf(out, "\n    {0x%X, 0x%X},", c, code);
  if (exceptions.empty()) std::fprintf(out, "\n    {0, 0},");  // an array has an element
  std::fprintf(out, "\n};\n");
  std::vector<std::pair<unsigned, unsigned>> ranges;
  for (const unsigned c : dropped) {
    if (!ranges.empty() && ranges.back().second + 1 == c) ranges.back().second = c;
    else ranges.emplace_back(c, c);
  }
  std::fprintf(out, "\n// Characters written as nothing, without an error: first and last of each range.\n");
  std::fprintf(out, "constexpr std::size_t kDroppedCount = %zu;\n", ranges.size());
  std::fprintf(out, "constexpr char32_t kDropped[%zu][2] = {", ranges.empty() ? 1 : ranges.size());
  for (const auto& [first, last] : ranges) std::fprintf(out, "\n    {0x%X, 0x%X},", first, last);
  if (ranges.empty()) std::fprintf(out, "\n    {0, 0},");
  std::fprintf(out, "\n};\n");
  if (std::fclose(out) != 0) Converter::fail(std::string("cannot write ") + argv[1]);
  return 0;
}
