#include <gtest/gtest.h>

#include <string>

#include "age/age.h"
#include "age/encryptor.h"
#include "armor.h"
#include "commands.h"
#include "fake_toolkit.h"
#include "form.h"
#include "messages.h"
#include "sealed/seal.h"
#include "text_print.h"

using namespace txtseal;
using namespace txtseal::ui;

namespace {

const std::string kFile = "C:\\tools\\note.txt";
// "中文" in GBK, then a line break as the edit box gives it, then more text.
const Text kPlain(std::string("\xD6\xD0\xCE\xC4\r\nline two", 14));

Bytes sealedBytes(const Text& plain, const Text& key) { return textToBytes(sealText(plain, key)); }

class CommandsTest : public ::testing::Test {
 protected:
  FakeToolkit ui;
  Commands commands{ui};

  void saveAs(const std::string& path, FileFormat format = FileFormat::Sealed) {
    ui.dialogAnswers.push_back(ChosenFile{path, static_cast<std::size_t>(format)});
    commands.onSave();
  }
  void importFrom(const std::string& path) {
    ui.dialogAnswers.push_back(ChosenFile{path, 0});
    commands.onImport();
  }
};

}  // namespace

TEST_F(CommandsTest, SaveSealsIntoTheChosenFileAndEmptiesTheBox) {
  ui.content = kPlain;
  ui.modified = true;
  saveAs(kFile);

  ASSERT_EQ(ui.dialogsShown.size(), 1u);
  const FileDialog& shown = ui.dialogsShown[0];
  EXPECT_EQ(shown.kind, FileDialogKind::Save);
  EXPECT_EQ(shown.filter, kFileFilter);
  EXPECT_EQ(shown.initialDirectory, "C:\\tools");
  EXPECT_EQ(shown.defaultSuffix, ".txt");
  EXPECT_EQ(shown.fileName, "") << "the name starts empty";

  // An empty password box seals with the default key; 2 * 14 + 9 bytes.
  EXPECT_EQ(ui.files[kFile], sealedBytes(kPlain, Text(kDefaultKey)));
  EXPECT_EQ(ui.files[kFile].size(), 37u);
  EXPECT_EQ(ui.content, Text());
  EXPECT_FALSE(ui.modified);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CommandsTest, ImportRestoresTheTextExactly) {
  struct Row {
    const char* what;
    Text savedWith;
    Text importedWith;
  };
  const Row rows[] = {
      {"empty password both times", "", ""},
      {"empty password, then the default key typed", "", Text(kDefaultKey)},
      {"a GBK password", Text(std::string("\xC3\xDC\xC2\xEB", 4)), Text(std::string("\xC3\xDC\xC2\xEB", 4))},
      {"a lone space is a key", " ", " "},
  };
  for (const Row& r : rows) {
    ui.content = kPlain;
    ui.password = r.savedWith;
    saveAs(kFile);
    ui.password = r.importedWith;
    ui.modified = true;
    importFrom(kFile);
    EXPECT_EQ(ui.content, kPlain) << r.what;
    EXPECT_FALSE(ui.modified) << r.what;
    EXPECT_TRUE(ui.messages.empty()) << r.what;
    ASSERT_FALSE(ui.dialogsShown.empty());
    EXPECT_EQ(ui.dialogsShown.back().kind, FileDialogKind::Open);
  }
}

TEST_F(CommandsTest, SealedEmptyTextImportsAsAnEmptyBox) {
  saveAs(kFile);
  EXPECT_EQ(ui.files[kFile].size(), 9u) << "the check code alone";
  ui.content = Text("to be replaced");
  importFrom(kFile);
  EXPECT_EQ(ui.content, Text());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CommandsTest, ImportStopsAtTheFilesFirstZeroByte) {
  Bytes file = sealedBytes(kPlain, Text(kDefaultKey));
  file.push_back(0);
  file.insert(file.end(), {'J', 'U', 'N', 'K'});
  ui.files[kFile] = file;
  importFrom(kFile);
  EXPECT_EQ(ui.content, kPlain);
}

TEST_F(CommandsTest, ImportThatFailsKeepsTheBoxAndSaysWhy) {
  const Text typed = "text the user typed";
  Bytes withLineBreak = sealedBytes(kPlain, "right");
  withLineBreak.push_back('\r');
  withLineBreak.push_back('\n');
  ui.files["C:\\right.txt"] = sealedBytes(kPlain, "right");
  ui.files["C:\\newline.txt"] = withLineBreak;
  ui.files["C:\\plain.txt"] = textToBytes("just some notes");
  ui.files["C:\\empty.txt"] = {};
  // The text ends at the zero byte, so the check code after it is not its end.
  Bytes codeAfterZero = sealedBytes(kPlain, "right");
  codeAfterZero.insert(codeAfterZero.end() - kCheckCodeLength, 0);
  ui.files["C:\\zero.txt"] = codeAfterZero;
  ui.unreadable["C:\\locked.txt"] = "The process cannot access the file.";
  struct Row {
    const char* what;
    std::string path;
    Text key;
    std::string message;
  };
  const Row rows[] = {
      {"wrong key", "C:\\right.txt", "wrong", std::string(messages::kKeyDoesNotFit)},
      {"default key for a file sealed with a password", "C:\\right.txt", "", std::string(messages::kKeyDoesNotFit)},
      // No password makes these sealed texts: their end is no check code's.
      {"line break added at the end", "C:\\newline.txt", "right", std::string(messages::kNeitherFormat)},
      {"never sealed", "C:\\plain.txt", "right", std::string(messages::kNeitherFormat)},
      {"empty file", "C:\\empty.txt", "right", std::string(messages::kNeitherFormat)},
      {"check code after a zero byte", "C:\\zero.txt", "right", std::string(messages::kKeyDoesNotFit)},
      {"unreadable", "C:\\locked.txt", "right",
       std::string(messages::kCannotRead) + "C:\\locked.txt\nThe process cannot access the file."},
      {"missing", "C:\\gone.txt", "right",
       std::string(messages::kCannotRead) + "C:\\gone.txt\nThe system cannot find the file specified."},
  };
  for (const Row& r : rows) {
    ui.content = typed;
    ui.modified = true;
    ui.password = r.key;
    ui.messages.clear();
    importFrom(r.path);
    EXPECT_EQ(ui.content, typed) << r.what;
    EXPECT_TRUE(ui.modified) << r.what;
    ASSERT_EQ(ui.messages.size(), 1u) << r.what;
    EXPECT_EQ(ui.messages[0], r.message) << r.what;
  }
}

// A draft typed and not saved is not replaced unasked: a no keeps it, as a
// cancelled or failed Import keeps it, and nothing is asked then.
TEST_F(CommandsTest, ImportAsksBeforeItReplacesUnsavedText) {
  ui.files[kFile] = sealedBytes(kPlain, Text(kDefaultKey));
  ui.files["C:\\other.txt"] = sealedBytes(kPlain, Text("another key"));
  const Text draft = "a draft";
  struct Row {
    const char* what;
    bool modified;
    std::string path;
    std::deque<bool> answers;
    bool asked;
    bool replaced;
  };
  const Row rows[] = {
      {"nothing typed", false, kFile, {}, false, true},
      {"a draft, yes", true, kFile, {true}, true, true},
      {"a draft, no", true, kFile, {false}, true, false},
      {"a draft and a file that does not open", true, "C:\\other.txt", {}, false, false},
  };
  for (const Row& r : rows) {
    ui.content = draft;
    ui.modified = r.modified;
    ui.confirmAnswers = r.answers;
    ui.questions.clear();
    ui.messages.clear();
    importFrom(r.path);
    EXPECT_EQ(!ui.questions.empty(), r.asked) << r.what;
    if (r.asked) {
      EXPECT_EQ(ui.questions.back(), messages::kConfirmReplace) << r.what;
    }
    EXPECT_EQ(ui.content, r.replaced ? kPlain : draft) << r.what;
    EXPECT_EQ(ui.modified, !r.replaced) << r.what;
  }
  // A drop asks as Import does.
  ui.content = draft;
  ui.modified = true;
  ui.confirmAnswers = {false};
  ui.questions.clear();
  commands.onFilesDropped({kFile});
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.content, draft);
}

// The dialogs open in the program's folder where the user can make files
// there (a copy kept with its notes), else in the user's documents; the
// last file chosen wins either way.
TEST_F(CommandsTest, TheDialogsOpenWhereTheUserCanWrite) {
  importFrom(kFile);
  EXPECT_EQ(ui.dialogsShown.back().initialDirectory, ui.directory);
  ui.readOnlyFolder = ui.directory;
  importFrom(kFile);
  EXPECT_EQ(ui.dialogsShown.back().initialDirectory, ui.documents);
  EXPECT_EQ(ui.dialogsShown.back().fileName, kFile) << "the last file chosen";
}

TEST_F(CommandsTest, ImportReadsOnlyACandidateWholeAndSaysWhenReadingFails) {
  const Text typed = "text the user typed";
  const Text large(std::string(3 << 20, 'x'));
  ui.files["C:\\notes.txt"] = textToBytes(large);
  ui.files["C:\\sealed.txt"] = sealedBytes(large, Text(kDefaultKey));

  // A file that does not end in the check code is scanned once and dropped.
  ui.content = typed;
  importFrom("C:\\notes.txt");
  EXPECT_LE(ui.bytesRead, large.size() + 4096) << "scanned once, beside the first bytes that tell the format";
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kNeitherFormat)});
  EXPECT_EQ(ui.content, typed);

  // A sealed one is scanned, then read into the text.
  ui.bytesRead = 0;
  ui.messages.clear();
  importFrom("C:\\sealed.txt");
  EXPECT_GE(ui.bytesRead, 2 * ui.files["C:\\sealed.txt"].size());
  EXPECT_EQ(ui.content, large);
  EXPECT_TRUE(ui.messages.empty());

  // A read that fails in either pass names the file and the reason.
  for (const std::size_t failAfter : {std::size_t{1} << 20, ui.files["C:\\sealed.txt"].size() + 5}) {
    ui.content = typed;
    ui.messages.clear();
    ui.bytesRead = 0;
    ui.readFailsAfter = failAfter;
    importFrom("C:\\sealed.txt");
    EXPECT_EQ(ui.content, typed) << failAfter;
    EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kCannotRead) +
                                                    "C:\\sealed.txt\nThe device is not ready."})
        << failAfter;
  }
}

TEST_F(CommandsTest, ImportSaysWhenBytesCannotBeShown) {
  ui.files[kFile] = sealedBytes("\x81", Text(kDefaultKey));  // a lead byte with no trail byte
  ui.exactCodePage = false;
  importFrom(kFile);
  EXPECT_EQ(ui.content, Text("\x81"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kBytesNotShown)});
}

TEST_F(CommandsTest, RunningOutOfMemoryIsToldAndKeepsTheBox) {
  ui.files[kFile] = sealedBytes(kPlain, Text(kDefaultKey));
  ui.content = Text("typed");
  ui.outOfMemory = true;
  importFrom(kFile);
  EXPECT_EQ(ui.content, Text("typed"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kOutOfMemory)});
}

// Run by a test of its own on a system whose crypto service offers no MD5
// (see tests/ui/CMakeLists.txt); skipped where MD5 is there.
class DigestUnavailableTest : public CommandsTest {
 protected:
  void SetUp() override {
    if (!makeCheckCode("key").empty()) GTEST_SKIP() << "MD5 is available here";
  }
};

TEST_F(DigestUnavailableTest, SaveIsRefusedAndImportSaysWhy) {
  ui.content = kPlain;
  ui.modified = true;
  saveAs(kFile);
  EXPECT_TRUE(ui.files.empty());
  EXPECT_EQ(ui.content, kPlain);
  EXPECT_TRUE(ui.modified);
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kCheckCodeUnavailable) + "\n" +
                                                  std::string(messages::kNotSaved)});

  ui.messages.clear();
  ui.files[kFile] = textToBytes("D3D0D1E959E48AB");  // ends as a sealed text ends
  importFrom(kFile);
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kCheckCodeUnavailable)});
  EXPECT_EQ(ui.content, kPlain);
}

TEST_F(CommandsTest, CancelChangesNothing) {
  ui.content = kPlain;
  ui.modified = true;
  commands.onSave();  // no answer scripted: Cancel
  commands.onImport();
  EXPECT_EQ(ui.content, kPlain);
  EXPECT_TRUE(ui.modified);
  EXPECT_TRUE(ui.files.empty());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.dialogsShown.size(), 2u);
}

TEST_F(CommandsTest, SaveThatCannotWriteKeepsTheTextAndNamesTheReason) {
  ui.content = kPlain;
  ui.unwritable[kFile] = "Access denied.";
  saveAs(kFile);
  EXPECT_EQ(ui.content, kPlain);
  EXPECT_FALSE(ui.files.contains(kFile));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], std::string(messages::kCannotSave) + kFile + "\nAccess denied.\n" +
                                std::string(messages::kNotSaved));
}

TEST_F(CommandsTest, CharactersTheCodePageCannotHoldAreRefusedInTheSealedFormat) {
  ui.content = std::nullopt;  // an emoji, say
  ui.modified = true;
  saveAs(kFile);
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kTextNotRepresentable) + "\n" +
                                                  std::string(messages::kStrongKeepsAnyCharacter)});
  EXPECT_TRUE(ui.files.empty());
  EXPECT_TRUE(ui.modified);

  ui.content = kPlain;
  ui.password = std::nullopt;
  ui.messages.clear();
  ui.files["C:\\sealed.txt"] = sealedBytes(kPlain, Text(kDefaultKey));
  saveAs(kFile);
  importFrom("C:\\sealed.txt");
  EXPECT_EQ(ui.messages, std::vector<std::string>(2, std::string(messages::kPasswordNotRepresentable)));
  EXPECT_FALSE(ui.files.contains(kFile));
  EXPECT_EQ(ui.content, kPlain);
}

TEST_F(CommandsTest, LastChosenNameCarriesOverWhicheverCommandMadeIt) {
  saveAs(kFile);
  commands.onImport();  // cancelled
  ASSERT_EQ(ui.dialogsShown.size(), 2u);
  EXPECT_EQ(ui.dialogsShown[1].fileName, kFile);
  EXPECT_EQ(commands.fileDialog().fileName, kFile) << "Cancel keeps the earlier name";

  ui.files["C:\\other.txt"] = sealedBytes("x", Text(kDefaultKey));
  importFrom("C:\\other.txt");
  commands.onSave();  // cancelled
  EXPECT_EQ(ui.dialogsShown.back().fileName, "C:\\other.txt");
  EXPECT_EQ(ui.dialogsShown.back().kind, FileDialogKind::Save);
}

TEST_F(CommandsTest, CreditLinkOpensTheHomePageEachPress) {
  commands.onCreditPressed();
  commands.onCreditPressed();
  EXPECT_EQ(ui.addressesOpened, std::vector<std::string>(2, std::string(kCreditAddress)));
  EXPECT_TRUE(kCreditAddress.starts_with("https://"));
  EXPECT_TRUE(kCreditAddress.ends_with("/"));
  EXPECT_EQ(kCreditAddress.find('/', 8), kCreditAddress.size() - 1) << "the path is \"/\"";
}

TEST_F(CommandsTest, ClosingAsksOnlyForUnsavedText) {
  struct Row {
    const char* what;
    std::optional<Text> content;
    bool modified;
    std::deque<bool> answers;
    bool mayClose;
    bool asked;
  };
  const Row rows[] = {
      {"untouched", Text("imported"), false, {}, true, false},
      {"typed, then all deleted", Text(), true, {}, true, false},
      {"typed, answered yes", Text("draft"), true, {true}, true, true},
      {"typed, answered no", Text("draft"), true, {false}, false, true},
      {"characters the code page cannot hold", std::nullopt, true, {false}, false, true},
  };
  for (const Row& r : rows) {
    ui.content = r.content;
    ui.modified = r.modified;
    ui.confirmAnswers = r.answers;
    ui.questions.clear();
    EXPECT_EQ(commands.onCloseRequested(), r.mayClose) << r.what;
    EXPECT_EQ(!ui.questions.empty(), r.asked) << r.what;
  }
  EXPECT_EQ(ui.questions.back(), messages::kConfirmClose);

  // A completed Save leaves nothing unsaved.
  ui.content = Text("draft");
  ui.modified = true;
  saveAs(kFile);
  ui.questions.clear();
  EXPECT_TRUE(commands.onCloseRequested());
  EXPECT_TRUE(ui.questions.empty());
}

// A request to close while a command's work runs would end the command under
// it: it is held, and made again once the command is done; no other command
// starts meanwhile.
TEST_F(CommandsTest, ARequestToCloseDuringWorkIsHeldUntilTheCommandIsDone) {
  ui.files[kFile] = sealedBytes(Text("abc"), Text(kDefaultKey));
  ui.dialogAnswers.push_back(ChosenFile{kFile, 0});
  bool closedDuringWork = true;
  bool startedDuringWork = false;
  ui.whileBusy = [&] {
    closedDuringWork = commands.onCloseRequested();
    commands.run([&] { startedDuringWork = true; });
  };
  commands.run([&] { commands.onImport(); });
  EXPECT_FALSE(closedDuringWork);
  EXPECT_FALSE(startedDuringWork);
  EXPECT_EQ(ui.closeRequests, 1);
  EXPECT_EQ(ui.content, Text("abc")) << "the command ran to its end";
  commands.run([] {});
  EXPECT_EQ(ui.closeRequests, 1) << "held once, made once";
}

// The encrypted format. Files the tests make themselves use a small scrypt
// work factor; the one Save in the product's own factor shows it is used.
namespace {

Bytes encryptedFile(std::string_view plain, std::string_view passphrase, int workFactor = 10) {
  const auto view = [](std::string_view s) { return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  age::Encrypted encrypted = age::encrypt(view(plain), view(passphrase), workFactor);
  EXPECT_EQ(encrypted.status, age::Status::Ok);
  return encrypted.file;
}

std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST_F(CommandsTest, StrongSaveEncryptsTheUnicodeTextAndImportRestoresIt) {
  const std::string text = "中文 \xF0\x9F\x98\x80\r\nline two";  // an emoji too: no code page limit here
  ui.unicode = text;
  ui.content = std::nullopt;
  ui.unicodePassword = "密码";
  ui.modified = true;
  saveAs(kFile, FileFormat::Strong);
  ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
  EXPECT_EQ(ui.busyRuns, 1) << "the key is derived while the window shows it is busy";
  EXPECT_TRUE(asString(ui.files[kFile]).starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n"));
  EXPECT_EQ(age::inspect(ui.files[kFile]).workFactor, age::kDefaultWorkFactor);
  EXPECT_EQ(ui.unicode, "");

  importFrom(kFile);
  EXPECT_EQ(ui.unicode, text);
  EXPECT_FALSE(ui.modified);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.busyRuns, 2);
}

TEST_F(CommandsTest, SaveOffersTheFormatOfTheLastFile) {
  ui.unicodePassword = "pw";
  ui.files["C:\\strong.txt"] = encryptedFile("x", "pw");
  ui.files["C:\\sealed.txt"] = sealedBytes("x", Text(kDefaultKey));
  commands.onSave();  // cancelled
  importFrom("C:\\strong.txt");
  commands.onSave();
  importFrom("C:\\sealed.txt");
  commands.onSave();
  ASSERT_EQ(ui.dialogsShown.size(), 5u);
  EXPECT_EQ(ui.dialogsShown[0].filterIndex, 0u) << "the sealed format at start";
  EXPECT_EQ(ui.dialogsShown[2].filterIndex, 1u) << "after an encrypted file";
  EXPECT_EQ(ui.dialogsShown[4].filterIndex, 0u) << "after a sealed file";
  EXPECT_EQ(prepareFilter(ui.dialogsShown[0].filter).size(), 2u);
}

TEST_F(CommandsTest, StrongFormatFailuresKeepTheBoxAndSayWhy) {
  // Damaged in the payload's last tag: a change in the header could as well
  // make the passphrase look wrong, which is all a changed wrapped key shows.
  Bytes damaged = *age::armor::decode(encryptedFile("secret", "right"));
  damaged[damaged.size() - 5] ^= 0x01;
  // A header asking for 2^23 scrypt work: refused before any of it is done.
  const std::string tooCostly =
      "age-encryption.org/v1\n-> scrypt AAAAAAAAAAAAAAAAAAAAAA 23\n"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n--- AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n";
  ui.files["C:\\strong.txt"] = encryptedFile("secret", "right");
  ui.files["C:\\damaged.txt"] = damaged;
  ui.files["C:\\costly.txt"] = Bytes(tooCostly.begin(), tooCostly.end());
  struct Row {
    const char* what;
    bool save;
    std::string path;
    std::optional<std::string> password;  // nullopt: not valid Unicode
    std::string message;
  };
  const Row rows[] = {
      {"save without a password", true, kFile, "", std::string(messages::kStrongNeedsPassword)},
      {"import without a password", false, "C:\\strong.txt", "", std::string(messages::kStrongFileNeedsPassword)},
      {"wrong passphrase", false, "C:\\strong.txt", "wrong", std::string(messages::kKeyDoesNotFit)},
      {"damaged file", false, "C:\\damaged.txt", "right", std::string(messages::kStrongFileDamaged)},
      {"work factor above the limit", false, "C:\\costly.txt", "right",
       std::string(messages::kStrongWorkFactorTooHigh)},
      {"save with a lone surrogate in the password", true, kFile, std::nullopt,
       std::string(messages::kPasswordNotUnicode)},
      {"import with a lone surrogate in the password", false, "C:\\strong.txt", std::nullopt,
       std::string(messages::kPasswordNotUnicode)},
  };
  for (const Row& r : rows) {
    ui.unicode = "typed";
    ui.content = Text("typed");
    ui.modified = true;
    ui.unicodePassword = r.password;
    ui.messages.clear();
    if (r.save) {
      saveAs(r.path, FileFormat::Strong);
    } else {
      importFrom(r.path);
    }
    EXPECT_EQ(ui.unicode, "typed") << r.what;
    EXPECT_TRUE(ui.modified) << r.what;
    EXPECT_EQ(ui.messages, std::vector<std::string>{r.message}) << r.what;
  }
  EXPECT_FALSE(ui.files.contains(kFile));
}

// A file of almost 2 GB that starts as a binary encrypted file made with the
// passphrase, and goes on with bytes of no meaning: its header verifies, its
// first chunk does not.
TEST_F(CommandsTest, AHugeDamagedStrongFileIsRefusedAfterItsFirstChunk) {
  age::Encryptor encryptor;
  Bytes header;
  const std::string passphrase = "pw";
  ASSERT_EQ(encryptor.start(ByteView(reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size()),
                            10, false, header),
            age::Status::Ok);
  ui.largeFiles["C:\\huge.txt"] = {header, std::int64_t{1900} << 20};
  ui.unicode = "typed";
  ui.unicodePassword = passphrase;
  importFrom("C:\\huge.txt");
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kStrongFileDamaged)});
  EXPECT_EQ(ui.unicode, "typed");
  // The chunk is 64 KiB and its tag; reads come in pieces of about a chunk.
  EXPECT_LE(ui.bytesRead, std::size_t{256} << 10) << "read no further than about the first chunk";
}

// The box takes 1,000 characters here; the fake's box holds bytes, one a
// character. A text of more than three bytes a character allows is refused by
// its size alone, before it is read whole or the passphrase is used.
TEST_F(CommandsTest, ATextLongerThanTheBoxTakesIsRefusedAndTheBoxKept) {
  ui.limit = 1000;
  const std::string fits(1000, 'a');
  const std::string over(1001, 'b');
  const std::string farOver(300000, 'c');
  const auto binaryFile = [](const std::string& plain) {
    age::Encryptor encryptor;
    Bytes file;
    const auto view = [](const std::string& s) {
      return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(encryptor.start(view("pw"), 10, false, file), age::Status::Ok);
    EXPECT_EQ(encryptor.update(view(plain), file), age::Status::Ok);
    EXPECT_EQ(encryptor.finish(file), age::Status::Ok);
    return file;
  };
  const auto tooLong = [](const std::string& length) {
    std::string message(messages::kTextTooLong);
    message.replace(message.find("{length}"), 8, length);
    message.replace(message.find("{limit}"), 7, "1,000");
    return message;
  };
  ui.files["C:\\sealed-fits.txt"] = sealedBytes(Text(fits), Text(kDefaultKey));
  ui.files["C:\\sealed-over.txt"] = sealedBytes(Text(over), Text(kDefaultKey));
  ui.files["C:\\sealed-far-over.txt"] = sealedBytes(Text(std::string(3001, 'c')), Text(kDefaultKey));
  ui.files["C:\\strong-fits.txt"] = encryptedFile(fits, "pw");
  ui.files["C:\\strong-over.txt"] = encryptedFile(over, "pw");
  ui.files["C:\\strong-gbk-over.txt"] = encryptedFile(std::string(1001, '\xD6') + std::string(1, '\xD0'), "pw");
  ui.files["C:\\armored-far-over.txt"] = encryptedFile(std::string(6000, 'c'), "pw");
  ui.files["C:\\binary-far-over.txt"] = binaryFile(farOver);
  struct Row {
    std::string path;
    std::string message;  // empty: imported
    std::size_t mostRead;
  };
  const std::size_t any = SIZE_MAX;
  const Row rows[] = {
      {"C:\\sealed-fits.txt", "", any},
      {"C:\\sealed-over.txt", tooLong("1,001"), any},
      // Scanned for its end, never read into memory.
      {"C:\\sealed-far-over.txt", tooLong("至少 1,001"), 4096 + 2 * 3001 + 9},
      {"C:\\strong-fits.txt", "", any},
      {"C:\\strong-over.txt", tooLong("1,001"), any},
      {"C:\\strong-gbk-over.txt", tooLong("1,002"), any},
      {"C:\\armored-far-over.txt", tooLong("至少 2,000"), any},
      // Its header tells its size: read no further than the first piece.
      {"C:\\binary-far-over.txt", tooLong("至少 100,000"), 4096 + 65552},
  };
  for (const Row& r : rows) {
    ui.content = Text("typed");
    ui.unicode = "typed";
    ui.modified = true;
    ui.password = Text();
    ui.unicodePassword = "pw";
    ui.messages.clear();
    ui.confirmAnswers = {true};  // the typed text may go
    ui.bytesRead = 0;
    importFrom(r.path);
    if (r.message.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << r.path;
      EXPECT_EQ(ui.unicode->size(), 1000u) << r.path;
      continue;
    }
    EXPECT_EQ(ui.messages, std::vector<std::string>{r.message}) << r.path;
    EXPECT_EQ(ui.unicode, "typed") << r.path;
    EXPECT_TRUE(ui.modified) << r.path;
    EXPECT_LE(ui.bytesRead, r.mostRead) << r.path;
  }
}

TEST_F(CommandsTest, StrongPlaintextInTheCodePageShowsAsSuchAndOtherBytesAreRefused) {
  ui.unicodePassword = "pw";
  ui.files["C:\\gbk.txt"] = encryptedFile("\xD6\xD0\xCE\xC4", "pw");  // "中文" in GBK, not UTF-8
  importFrom("C:\\gbk.txt");
  EXPECT_EQ(ui.content, Text("\xD6\xD0\xCE\xC4"));
  EXPECT_TRUE(ui.messages.empty());

  ui.exactCodePage = false;
  ui.files["C:\\binary.txt"] = encryptedFile("\x81", "pw");  // a lead byte alone
  ui.content = Text("typed");
  importFrom("C:\\binary.txt");
  EXPECT_EQ(ui.content, Text("typed"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(messages::kStrongTextNotShowable)});
}

TEST_F(CommandsTest, AFileNamedAtStartOrDroppedImportsAsAfterTheDialog) {
  ui.files["/home/u/note.txt"] = sealedBytes(kPlain, Text(kDefaultKey));
  ui.files["/home/u/-dash.txt"] = sealedBytes("dash", Text(kDefaultKey));
  ui.files["/home/u/wrong.txt"] = sealedBytes(kPlain, "other");
  struct Row {
    const char* what;
    bool dropped;
    std::vector<std::string> arguments;
    std::optional<Text> shown;  // nullopt: the box keeps "typed"
    std::vector<std::string> said;
  };
  const Row rows[] = {
      {"no argument", false, {}, std::nullopt, {}},
      {"one path", false, {"/home/u/note.txt"}, kPlain, {}},
      {"a name after --", false, {"--", "/home/u/-dash.txt"}, Text("dash"), {}},
      {"a key that does not fit", false, {"/home/u/wrong.txt"}, std::nullopt, {std::string(messages::kKeyDoesNotFit)}},
      {"two paths", false, {"/home/u/note.txt", "/home/u/wrong.txt"}, std::nullopt,
       {std::string(messages::kOneFileAtATime)}},
      {"an option", false, {"--verbose", "/home/u/note.txt"}, std::nullopt,
       {std::string(messages::kUnknownOption) + "--verbose"}},
      {"one file dropped", true, {"/home/u/note.txt"}, kPlain, {}},
      {"two files dropped", true, {"/home/u/note.txt", "/home/u/-dash.txt"}, std::nullopt,
       {std::string(messages::kOneFileAtATime)}},
  };
  for (const Row& r : rows) {
    FakeToolkit fresh;
    fresh.files = ui.files;
    fresh.content = Text("typed");
    Commands started(fresh);
    if (r.dropped) {
      started.onFilesDropped(r.arguments);
    } else {
      started.onStartedWith(r.arguments);
    }
    EXPECT_EQ(fresh.content, r.shown.value_or(Text("typed"))) << r.what;
    EXPECT_EQ(fresh.messages, r.said) << r.what;
    EXPECT_TRUE(fresh.dialogsShown.empty()) << r.what;
    if (r.shown) {
      // The file becomes the dialog's name, offered by the next Save.
      started.onSave();
      ASSERT_FALSE(fresh.dialogsShown.empty()) << r.what;
      EXPECT_EQ(fresh.dialogsShown.back().fileName, r.arguments.back()) << r.what;
    }
  }
}
