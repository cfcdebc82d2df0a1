// The encrypted format on the real program: Save and Import, refusals, and
// the window while the key is derived.
#include "program_test.h"

namespace txtseal::e2e {

// The encrypted format through the real window and dialogs. Its files are
// checked with the core's own reader, and the files the tests give the
// program are made by the core's writer with a small work factor.
class StrongTest : public ProgramTest {
 protected:
  // Line breaks as the box holds them, characters of no code page, and more
  // than one armor line.
  const std::wstring sample_ = L"第一行：你好，世界！\r\n第二行 Text 123 \U0001F600\r\n\r\n最后一行，带标点。";
  const std::wstring password_ = L"密码";
};

TEST_F(StrongTest, SaveWritesAnArmoredFileThatImportsAgain) {
  setText(control(Role::ContentBox), sample_);
  setText(control(Role::PasswordBox), password_);
  EXPECT_EQ(offeredFileType(), 0) << "a fresh window offers the sealed type";

  const std::wstring file = folder_.path(L"strong.txt");
  EXPECT_TRUE(sameText(saveAs(file, 1), L"")) << "Save says nothing when it works";
  EXPECT_TRUE(sameText(content(), L"")) << "Save empties the content box";
  const std::string written = readFile(file);
  EXPECT_TRUE(written.starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n")) << printable(written.substr(0, 40));
  EXPECT_EQ(txtseal::age::inspect(view(written)).workFactor, txtseal::age::kDefaultWorkFactor);
  const std::optional<std::wstring> plain = decryptedText(written, password_);
  ASSERT_TRUE(plain) << "the password does not open the file";
  EXPECT_TRUE(sameText(*plain, sample_)) << "the file holds the text as UTF-8, CR LF kept";
  EXPECT_EQ(offeredFileType(), 1) << "after an encrypted file, Save offers the encrypted type";

  setText(control(Role::ContentBox), L"导入前的内容");
  EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), L""));
  EXPECT_TRUE(sameText(content(), sample_));
}

TEST_F(StrongTest, ImportTellsTheFormatByContentAndSaveOffersItNext) {
  ASSERT_EQ(GetACP(), 936u) << "this test runs under LANG=zh_CN.UTF-8";
  struct Row {
    const char* what;
    std::string file;
    std::wstring shows;
    int offered;  // the type Save offers afterwards
  };
  const Row rows[] = {
      {"encrypted", encryptedFile(sample_, password_), sample_, 1},
      {"sealed", seal(gbk(L"封存的文本"), gbk(password_)), L"封存的文本", 0},
      {"encrypted, an empty text", encryptedFile(L"", password_), L"", 1},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::wstring file = folder_.path(L"import-" + std::to_wstring(++n) + L".txt");
    ASSERT_TRUE(writeFile(file, row.file));
    setText(control(Role::ContentBox), L"导入前的内容");
    setText(control(Role::PasswordBox), password_);
    EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), L""));
    EXPECT_TRUE(sameText(content(), row.shows));
    EXPECT_EQ(offeredFileType(), row.offered);
  }
}

TEST_F(StrongTest, RefusalsSaySoKeepTheTextAndWriteNothing) {
  // Long enough that the armor's last line lies in the encrypted text.
  const std::wstring text = sample_ + L"\r\n" + sample_ + L"\r\n" + sample_;
  const std::string good = encryptedFile(text, password_);
  std::string changed = good;
  const std::size_t lastLine = changed.rfind('\n', changed.rfind("-----END") - 2) + 1;
  changed[lastLine] = changed[lastLine] == 'A' ? 'B' : 'A';
  ASSERT_TRUE(txtseal::age::isDamaged(txtseal::age::decrypt(view(changed), view(narrow(password_))).status));
  const std::string cut = good.substr(0, good.rfind("-----END"));

  expectImportsRefused({
      {"another passphrase", good, L"别的密码", messages::kKeyDoesNotFit},
      {"no passphrase", good, L"", messages::kStrongFileNeedsPassword},
      {"a character of the encrypted text changed", changed, password_, messages::kStrongFileDamaged},
      {"cut short", cut, password_, messages::kStrongFileDamaged},
  });

  // The built-in key protects nothing: Save of the encrypted type wants a password.
  const std::wstring file = folder_.path(L"no-password.txt");
  setText(control(Role::ContentBox), sample_);
  setText(control(Role::PasswordBox), L"");
  EXPECT_TRUE(sameText(saveAs(file, 1), widen(messages::kStrongNeedsPassword)));
  EXPECT_TRUE(sameText(content(), sample_));
  EXPECT_FALSE(fileExists(file));
}

// The key takes about a second to derive. Meanwhile the window is disabled
// but answers, takes no typing, and holds a request to close until the
// command is done; then the usual close path runs.
TEST_F(StrongTest, WindowAnswersWhileTheKeyIsDerivedAndClosesAfterwards) {
  struct Row {
    const char* what;
    bool saveFails;  // into a read-only file
  };
  const Row rows[] = {{"the save completes", false}, {"the save fails", true}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    start();
    if (HasFatalFailure()) return;
    const HWND window = program().window();
    const std::wstring file = folder_.path(L"busy-" + std::to_wstring(++n) + L".txt");
    if (row.saveFails) {
      ASSERT_TRUE(writeFile(file, "old"));
      ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Typed, so that closing asks about it while it is not saved.
    const std::wstring typed = L"密钥派生时输入的文本 Typed";
    ASSERT_TRUE(program().bringToFront());
    typeText(typed);
    ASSERT_TRUE(waitUntil([&] { return content() == typed; })) << "typed: " << narrow(content());
    setText(control(Role::PasswordBox), password_);

    const HWND dialog = openFileDialog(Role::SaveButton);
    ASSERT_TRUE(dialog);
    selectFileType(dialog, 1);
    choose(dialog, file);
    ASSERT_TRUE(waitUntil([&] { return program().busy(); }, 5s)) << "the window was never disabled";

    // Answered while the work runs: the window is still disabled after each answer.
    int answeredWhileBusy = 0;
    double longestMs = 0;
    bool sentMeanwhile = false;
    while (program().busy()) {
      const auto sent = std::chrono::steady_clock::now();
      DWORD_PTR result = 0;
      ASSERT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result));
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - sent;
      longestMs = std::max(longestMs, took.count());
      if (!program().busy()) break;
      ++answeredWhileBusy;
      if (!sentMeanwhile) {
        sentMeanwhile = true;
        // Keys, a click sent from outside and requests to close: none of
        // them acts now.
        typeText(L"x");
        pressKey(VK_ESCAPE);
        program().click(Role::ImportButton);
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
      EXPECT_TRUE(IsWindow(window)) << "closed while the key was derived";
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(answeredWhileBusy, 2) << "the window did not answer while the work ran";
    std::printf("[ figures  ] %s: %d answers while busy, the longest took %.1f ms\n", row.what, answeredWhileBusy,
                longestMs);

    if (!row.saveFails) {
      EXPECT_TRUE(program().waitForExit()) << "the held close did not close the window";
      EXPECT_EQ(program().exitCode().value_or(999), 0u);
      const std::optional<std::wstring> plain = decryptedText(readFile(file), password_);
      ASSERT_TRUE(plain) << "the file is not whole";
      EXPECT_TRUE(sameText(*plain, typed));
      continue;
    }
    // The save's failure is told first; then the held close asks about the
    // text, which is kept as it was typed, without the "x".
    const std::wstring said = programSays();
    EXPECT_TRUE(said.starts_with(widen(messages::kCannotSave))) << narrow(said);
    const HWND question = program().waitForDialogOwnedBy(window);
    ASSERT_TRUE(question) << "the held close did not ask";
    EXPECT_TRUE(sameText(messageText(question), widen(messages::kConfirmClose)));
    dismiss(question, IDNO);
    program().sync();
    EXPECT_TRUE(program().running()) << "No keeps the window";
    EXPECT_TRUE(sameText(content(), typed));
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(file), "old");
  }
}

}  // namespace txtseal::e2e
