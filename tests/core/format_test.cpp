// Which format a file is in: an age file by its start, whatever the size of
// the pieces it comes in; a sealed text by its end, which is its bytes up to
// the first zero byte.
#include <gtest/gtest.h>

#include <string>

#include "format/format.h"
#include "sealed/seal.h"
#include "sealed/text_end.h"

using namespace txtseal;

namespace {

ByteView bytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

const char* nameOf(Format f) {
  switch (f) {
    case Format::AgeArmored: return "armored";
    case Format::AgeBinary: return "binary";
    case Format::Sealed: return "sealed";
    case Format::Neither: return "neither";
  }
  return "?";
}

// The format of the file read in pieces of the given size.
Format inPieces(std::string_view file, std::size_t piece) {
  FormatDetector detector;
  for (std::size_t at = 0; at < file.size(); at += piece) {
    if (!detector.feed(bytesOf(file.substr(at, piece)))) break;
  }
  return detector.format();
}

}  // namespace

TEST(Format, ByTheStartOrTheEnd) {
  const std::string sealed = sealText(Text("abc"), Text(kDefaultKey)).str();  // "D3D0D1" + check code
  struct Row {
    std::string file;
    Format format;
  };
  const Row rows[] = {
      {"-----BEGIN AGE ENCRYPTED FILE-----\nYWdl", Format::AgeArmored},
      {"\r\n \t-----BEGIN AGE ENCRYPTED FILE-----\r\nYWdl", Format::AgeArmored},
      // Any amount of white space before the armor.
      {std::string(3 << 20, ' ') + "-----BEGIN AGE ENCRYPTED FILE-----\n", Format::AgeArmored},
      {"age-encryption.org/v1\n-> scrypt", Format::AgeBinary},
      // Another version is an age file still, which its reader refuses.
      {"age-encryption.org/v2\n", Format::AgeBinary},
      // A binary file starts at once.
      {" age-encryption.org/v1\n", Format::Neither},
      {"-----BEGIN AGE ENCRYPTED FILE", Format::Neither},
      {sealed, Format::Sealed},
      {sealed + std::string(1, '\0') + "anything", Format::Sealed},
      {"ZZ" + sealed.substr(2), Format::Sealed},  // the body's pairs are the reader's to judge
      {sealed.substr(sealed.size() - 9), Format::Sealed},  // an empty text sealed
      {sealed + "\r\n", Format::Neither},
      {sealed.substr(0, sealed.size() - 1) + "a", Format::Neither},  // a lower-case digit
      {"just a note\r\n", Format::Neither},
      {"12345678", Format::Neither},
      {std::string("\0", 1) + sealed, Format::Neither},
      {"", Format::Neither},
  };
  for (const Row& r : rows) {
    const std::string shown = r.file.substr(0, 40);
    EXPECT_STREQ(nameOf(detectFormat(bytesOf(r.file))), nameOf(r.format)) << '"' << shown << '"';
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
      if (r.file.size() > 100000 && piece == 1) continue;
      EXPECT_STREQ(nameOf(inPieces(r.file, piece)), nameOf(r.format)) << '"' << shown << "\" in pieces of " << piece;
    }
  }
}

// The text's end, found a piece at a time: its length up to the first zero
// byte, and its last bytes, whatever piece they came in.
TEST(Format, TheSealedTextEndsAtItsFirstZeroByte) {
  const std::string sealed = sealText(Text("abcd"), Text(kDefaultKey)).str();
  const std::string file = sealed + std::string(1, '\0') + "XYZ123456789ABCDEF";
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4}, std::size_t{9}, std::size_t{100}}) {
    SealedTextEnd end;
    for (std::size_t at = 0; at < file.size() && end.feed(bytesOf(std::string_view(file).substr(at, piece)));
         at += piece) {
    }
    EXPECT_EQ(end.length(), sealed.size()) << piece;
    EXPECT_EQ(end.last(), sealed.substr(sealed.size() - 9)) << piece;
    EXPECT_TRUE(end.endsIn(makeCheckCode(Text(kDefaultKey)))) << piece;
    EXPECT_FALSE(end.endsIn(makeCheckCode(Text("another key")))) << piece;
  }
}
