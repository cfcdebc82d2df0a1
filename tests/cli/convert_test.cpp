// convert's last safeguard, which only a fault shows: the new file's bytes
// damaged after they are made must be caught before they replace the old
// file. The fault comes through the tests' own seam, in process.
#include <gtest/gtest.h>

#include <filesystem>

#include "age/age.h"
#include "cli.h"
#include "commands.h"
#include "format/format.h"
#include "run_cli.h"
#include "sealed/seal.h"

using namespace txtseal;
namespace fs = std::filesystem;

TEST(Convert, ANewFileThatDoesNotGiveTheTextBackReplacesNothing) {
  const fs::path dir = fs::temp_directory_path() / "txtseal-convert-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string sealed = sealText(Text("the note"), Text(kDefaultKey)).str();
  cli::testing::writeBytes(dir / "note.txt", sealed);
  cli::testing::writeBytes(dir / "old.key", "");
  cli::testing::writeBytes(dir / "new.key", "new passphrase\n");

  cli::Options o;
  o.command = cli::Command::Convert;
  o.oldPassphraseFile = (dir / "old.key").string();
  o.passphraseFile = (dir / "new.key").string();
  o.workFactor = 10;
  o.files = {(dir / "note.txt").string()};
  const auto flipOneByte = [](Bytes& encrypted) { encrypted[encrypted.size() / 2] ^= 1; };
  EXPECT_EQ(cli::convert(o, {.afterEncrypting = flipOneByte}), cli::kExitFailed);
  EXPECT_EQ(cli::testing::readBytes(dir / "note.txt"), sealed);

  // Without the fault the same conversion goes through.
  EXPECT_EQ(cli::convert(o), cli::kExitOk);
  EXPECT_EQ(detectFormat(viewBytes(Text(cli::testing::readBytes(dir / "note.txt")))), Format::AgeArmored);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no temporary left";
  fs::remove_all(dir);
}
