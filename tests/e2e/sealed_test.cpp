// Save and Import of the sealed format through the common file dialogs, and
// every way they refuse, on the real program.
#include "program_test.h"

namespace txtseal::e2e {

TEST_F(ProgramTest, SaveSealsTheTextAndImportRestoresIt) {
  ASSERT_EQ(GetACP(), 936u) << "this test runs under LANG=zh_CN.UTF-8";
  struct Row {
    const char* what;
    std::wstring text;
    std::wstring password;
    const char* published;  // the file's bytes as published, where known
  };
  const Row rows[] = {
      {"published vector", L"abc", L"", "D3D0D130E959E48"},
      {"Chinese lines, default key", L"第一行：你好，世界！\r\n第二行 Text 123\r\n\r\n最后一行", L"", nullptr},
      {"Chinese lines, password", L"密文测试\r\n第二行", L"我的密码 Pass9", nullptr},
      {"a lone space is a password", L"空格也算", L" ", nullptr},
      {"empty text", L"", L"", nullptr},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::wstring file = folder_.path(L"sealed-" + std::to_wstring(++n) + L".txt");
    setText(control(Role::ContentBox), row.text);
    setText(control(Role::PasswordBox), row.password);

    EXPECT_TRUE(sameText(runWithFile(Role::SaveButton, file), L"")) << "Save says nothing when it works";
    EXPECT_TRUE(sameText(content(), L"")) << "Save empties the content box";
    const std::string key = row.password.empty() ? std::string(kPublishedDefaultKey) : gbk(row.password);
    const std::string expected = seal(gbk(row.text), key);
    const std::string written = readFile(file);
    EXPECT_EQ(printable(written), printable(expected));
    if (row.published) {
      EXPECT_EQ(written, row.published);
    }

    setText(control(Role::ContentBox), L"导入前的内容");
    EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), L"")) << "Import says nothing when the key fits";
    EXPECT_TRUE(sameText(content(), row.text)) << "Import shows the unsealed text";
  }
  EXPECT_TRUE(questions_.empty()) << "no file existed, so the dialog had nothing to ask";
}

TEST_F(ProgramTest, ImportWithAKeyThatDoesNotFitKeepsTheContent) {
  ASSERT_EQ(GetACP(), 936u) << "this test runs under LANG=zh_CN.UTF-8";
  const std::string plain = gbk(L"机密内容\r\n第二行");
  expectImportsRefused({
      {"sealed with a password, imported with none", seal(plain, gbk(L"正确密码")), L"", messages::kKeyDoesNotFit},
      {"sealed with the default key, imported with a password", seal(plain, kPublishedDefaultKey), L"x",
       messages::kKeyDoesNotFit},
      {"password differing in case", seal(plain, "Key"), L"key", messages::kKeyDoesNotFit},
      // No password makes these sealed texts.
      {"a text that was never sealed", "just some plain text\r\n", L"", messages::kNeitherFormat},
      {"an empty file", "", L"", messages::kNeitherFormat},
  });
}

// Text typed and not saved is replaced only when the user says so.
TEST_F(ProgramTest, ImportAsksBeforeItReplacesTypedText) {
  const std::wstring file = folder_.path(L"sealed.txt");
  ASSERT_TRUE(writeFile(file, seal(gbk(L"导入的内容"), kPublishedDefaultKey)));
  setText(control(Role::ContentBox), L"草稿");
  SendMessageW(control(Role::ContentBox), EM_SETMODIFY, TRUE, 0);  // as if typed
  for (const int answer : {IDNO, IDYES}) {
    const HWND dialog = openFileDialog(Role::ImportButton);
    ASSERT_TRUE(dialog);
    choose(dialog, file);
    ASSERT_TRUE(program().waitWhileBusy());
    const HWND question = program().settledMessageBox();
    ASSERT_TRUE(question) << "replaced without asking";
    EXPECT_TRUE(sameText(messageText(question), widen(messages::kConfirmReplace)));
    dismiss(question, answer);
    program().sync();
    EXPECT_TRUE(sameText(content(), answer == IDNO ? L"草稿" : L"导入的内容")) << answer;
  }
}

// The content box takes the program's limit and no more: a longer text is
// refused with the box kept, and typing or pasting stops at the limit.
TEST_F(ProgramTest, ATextLongerThanTheBoxTakesIsRefusedAndTheBoxKept) {
  constexpr std::size_t kLimit = txtseal::ui::win32::kContentLimit;
  static_assert(kLimit == 4'000'000, "the message below names the limit");
  EXPECT_EQ(SendMessageW(control(Role::ContentBox), EM_GETLIMITTEXT, 0, 0), static_cast<LRESULT>(kLimit));
  const std::wstring file = folder_.path(L"long.txt");
  ASSERT_TRUE(writeFile(file, seal(std::string(kLimit + 1, 'x'), kPublishedDefaultKey)));
  setText(control(Role::ContentBox), L"原有内容");
  EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file),
                       L"文本长度：4,000,001 个字符，超出了本窗口能显示的上限（4,000,000 个字符），未导入。"
                       L"这样的文件请用命令行程序 txtseal-cli 处理。"));
  EXPECT_TRUE(sameText(content(), L"原有内容"));
}

// A typed name that exists as it is opens as it is; the suffix is added only
// to a name that is not there without it.
TEST_F(ProgramTest, ImportOpensATypedNameAsItIsAndAddsTheSuffixOnlyWhereNeeded) {
  ASSERT_TRUE(writeFile(folder_.path(L"noext"), seal("no suffix", kPublishedDefaultKey)));
  ASSERT_TRUE(writeFile(folder_.path(L"note.txt"), seal("with suffix", kPublishedDefaultKey)));
  ASSERT_TRUE(writeFile(folder_.path(L"both"), seal("as typed", kPublishedDefaultKey)));
  ASSERT_TRUE(writeFile(folder_.path(L"both.txt"), seal("suffixed", kPublishedDefaultKey)));
  struct Row {
    const wchar_t* typed;
    const wchar_t* shown;
  };
  const Row rows[] = {{L"noext", L"no suffix"}, {L"note", L"with suffix"}, {L"both", L"as typed"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(narrow(row.typed));
    setText(control(Role::ContentBox), L"");
    EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, folder_.path(row.typed)), L""));
    EXPECT_TRUE(sameText(content(), row.shown));
  }
  // A name that is not there either way is told, and the box kept.
  const std::wstring said = runWithFile(Role::ImportButton, folder_.path(L"missing"));
  EXPECT_EQ(said.rfind(widen(messages::kCannotRead) + folder_.path(L"missing"), 0), 0u) << narrow(said);
  EXPECT_TRUE(sameText(content(), L"as typed"));
}

TEST_F(ProgramTest, CancelKeepsTheTextAndTheChosenNameCarriesOver) {
  const HWND content = control(Role::ContentBox);
  const std::wstring saved = L"取消后仍在";
  const std::wstring file = folder_.path(L"chosen.txt");
  const auto nameBox = [](HWND dialog) { return textOf(GetDlgItem(dialog, kFileNameBox)); };

  setText(content, saved);
  HWND dialog = openFileDialog(Role::SaveButton);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(sameText(nameBox(dialog), L"")) << "no name was chosen yet";
  cancel(dialog);
  EXPECT_TRUE(sameText(programSays(), L""));
  EXPECT_TRUE(sameText(textOf(content), saved)) << "a cancelled Save keeps the text";
  EXPECT_FALSE(fileExists(file));

  EXPECT_TRUE(sameText(runWithFile(Role::SaveButton, file), L""));
  ASSERT_TRUE(fileExists(file));

  // The next dialog, Save or Import, opens in the chosen file's folder with
  // its name filled in; a cancelled one keeps that name too.
  const std::wstring other = L"第二次";
  setText(content, other);
  for (const Role button : {Role::SaveButton, Role::ImportButton}) {
    SCOPED_TRACE(std::string(form::control(button).name));
    dialog = openFileDialog(button);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(sameText(nameBox(dialog), L"chosen.txt"));
    cancel(dialog);
    EXPECT_TRUE(sameText(programSays(), L""));
    EXPECT_TRUE(sameText(textOf(content), other)) << "a cancelled dialog keeps the text";
  }

  // OK on the name as offered imports that very file.
  dialog = openFileDialog(Role::ImportButton);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(sameText(nameBox(dialog), L"chosen.txt"));
  choose(dialog);
  EXPECT_TRUE(sameText(programSays(), L""));
  EXPECT_TRUE(sameText(textOf(content), saved));
}

TEST_F(ProgramTest, SaveThatCannotWriteSaysSoAndKeepsTextAndOldFile) {
  struct Row {
    const char* what;
    const wchar_t* name;
    bool readOnly;  // marked read-only (Wine runs as root here; the mark still counts)
    bool held;      // held open by another program that does not share it
  };
  const Row rows[] = {
      {"read-only file", L"read-only.txt", true, false},
      {"file held open without sharing", L"held.txt", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::wstring file = folder_.path(row.name);
    setText(control(Role::ContentBox), L"旧内容");
    ASSERT_TRUE(sameText(runWithFile(Role::SaveButton, file), L""));
    const std::string before = readFile(file);
    ASSERT_FALSE(before.empty());
    if (row.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (row.held) {
      holder = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }

    questions_.clear();
    const std::wstring text = L"新内容\r\n" + std::wstring(row.name);
    setText(control(Role::ContentBox), text);
    const std::wstring said = runWithFile(Role::SaveButton, file, IDYES);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    EXPECT_EQ(questions_.size(), 1u) << "the dialog asks before replacing the file";
    const std::wstring prefix = widen(messages::kCannotSave) + file;
    const std::wstring suffix = widen(messages::kNotSaved);
    EXPECT_TRUE(said.starts_with(prefix))
        << "said: " << narrow(said) << "\nexpected it to start with: " << narrow(prefix);
    EXPECT_TRUE(said.ends_with(suffix)) << "said: " << narrow(said);
    EXPECT_TRUE(sameText(content(), text)) << "the text is kept";
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(printable(readFile(file)), printable(before)) << "the old file is intact";
  }
}

// Runs under both locales: code page 936 has no emoji, code page 1252 no
// Chinese. The sealed format refuses such characters once the file is
// chosen; the encrypted one keeps them.
class Unrepresentable : public ProgramTest {};

TEST_F(Unrepresentable, SealedTypeRefusesThemAndEncryptedTypeKeepsThem) {
  std::wstring sample;
  if (GetACP() == 936) {
    sample = L"表情\U0001F600";
  } else if (GetACP() == 1252) {
    sample = L"中文";
  } else {
    GTEST_SKIP() << "no sample for code page " << GetACP();
  }
  // A file saved before, which must keep its bytes.
  const std::wstring file = folder_.path(L"earlier.txt");
  setText(control(Role::ContentBox), L"abc");
  ASSERT_TRUE(sameText(runWithFile(Role::SaveButton, file), L""));
  const std::string before = readFile(file);
  ASSERT_EQ(before, "D3D0D130E959E48");

  struct Row {
    const char* what;
    Role button;
    std::wstring text;
    std::wstring password;
    std::string message;
  };
  const Row rows[] = {
      {"text on Save", Role::SaveButton, L"前后 " + sample, L"",
       std::string(messages::kTextNotRepresentable) + "\n" + std::string(messages::kStrongKeepsAnyCharacter)},
      {"password on Save", Role::SaveButton, L"abc", sample, std::string(messages::kPasswordNotRepresentable)},
      {"password on Import", Role::ImportButton, L"abc", sample, std::string(messages::kPasswordNotRepresentable)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    setText(control(Role::ContentBox), row.text);
    setText(control(Role::PasswordBox), row.password);
    EXPECT_TRUE(sameText(runWithFile(row.button, file), widen(row.message)));
    EXPECT_TRUE(sameText(programSays(), L"")) << "one message, no dialog after it";
    EXPECT_TRUE(program().dialogsOwnedBy(program().window()).empty());
    EXPECT_TRUE(sameText(content(), row.text)) << "the text is kept";
    EXPECT_EQ(readFile(file), before) << "nothing was written";
  }

  // The encrypted type takes any character, in the text and in the password.
  const std::wstring text = L"前后 " + sample + L"\r\n第二行";
  const std::wstring password = sample + L" 密码";
  const std::wstring strong = folder_.path(L"strong.txt");
  setText(control(Role::ContentBox), text);
  setText(control(Role::PasswordBox), password);
  EXPECT_TRUE(sameText(saveAs(strong, 1), L""));
  const std::optional<std::wstring> plain = decryptedText(readFile(strong), password);
  ASSERT_TRUE(plain) << "the password does not open the file";
  EXPECT_TRUE(sameText(*plain, text));
}

// Bytes that are no character of the code page (a file sealed on another
// system, or changed by hand) show as the system's replacement characters,
// and the user is told that the text cannot be saved again as it came.
class ForeignBytes : public ProgramTest {};

TEST_F(ForeignBytes, ImportShowsWhatItCanAndSaysSo) {
  ASSERT_EQ(GetACP(), 936u) << "this test runs under LANG=zh_CN.UTF-8";
  struct Row {
    const char* what;
    std::string plain;
    std::wstring shownBefore;  // the characters before the foreign bytes
    std::wstring shownAfter;   // and after them
  };
  const Row rows[] = {
      {"a lead byte cut off at the end", gbk(L"前文") + "ab\x81", L"前文ab", L""},
      {"a byte that starts no character", "ab\xFF" + gbk(L"后文"), L"ab", L"后文"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::wstring file = folder_.path(L"foreign-bytes-" + std::to_wstring(++n) + L".txt");
    ASSERT_TRUE(writeFile(file, seal(row.plain, kPublishedDefaultKey)));
    setText(control(Role::ContentBox), L"导入前");
    setText(control(Role::PasswordBox), L"");
    EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), widen(messages::kBytesNotShown)));
    const std::wstring shown = content();
    EXPECT_TRUE(shown.starts_with(row.shownBefore) && shown.ends_with(row.shownAfter) &&
                shown.size() > row.shownBefore.size() + row.shownAfter.size())
        << "shown: " << narrow(shown);
  }
}

}  // namespace txtseal::e2e
