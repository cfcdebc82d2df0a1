// Files named on the command line or dropped on the window, on the real
// program.
#include "program_test.h"

namespace txtseal::e2e {

// Files named from outside the window, imported as after Import's dialog:
// on the command line ("Open with", a file dropped on the program's icon, a
// file association), and dropped on the window by the desktop's drag and
// drop. The files lie in a folder of the build tree whose name has Chinese
// characters and spaces, so that its Unix path is known for the drops.
class OpenedFromOutsideTest : public ProgramTest {
 protected:
  void SetUp() override {
    const std::wstring build = environment(L"TXTSEAL_BUILD_DIR");
    ASSERT_FALSE(build.empty()) << "TXTSEAL_BUILD_DIR names no folder";
    unixFolder_ = build + L"/拖放 测试 " + std::to_wstring(GetCurrentProcessId());
    files_.emplace(windowsPath(unixFolder_));
    ASSERT_TRUE(writeFile(path(L"密封 文件.txt"), seal(gbk(text_), kPublishedDefaultKey)));
    ASSERT_TRUE(writeFile(path(L"第二个 文件.txt"), seal(gbk(otherText_), kPublishedDefaultKey)));
    ProgramTest::SetUp();
  }
  void TearDown() override { program_.reset(); }  // before its files go

  [[nodiscard]] std::wstring path(std::wstring_view name) const { return files_->path(name); }
  [[nodiscard]] std::wstring quoted(std::wstring_view name) const { return L"\"" + path(name) + L"\""; }

  // Drops the files on the screen point through X's drag and drop, as a file
  // manager of the desktop does; Wine hands them to the window under the
  // point as WM_DROPFILES. What xdnd_drop.c says: 0 taken, 1 refused.
  int drop(POINT at, const std::vector<std::wstring>& names) {
    const std::wstring helper = environment(L"TXTSEAL_XDND_DROP");
    EXPECT_FALSE(helper.empty()) << "TXTSEAL_XDND_DROP names no program";
    const std::wstring status = path(L"drop-status");
    DeleteFileW(status.c_str());
    std::wstring commandLine = L"\"" + windowsPath(helper) + L"\" \"" + unixFolder_ + L"/drop-status\" " +
                               std::to_wstring(at.x) + L" " + std::to_wstring(at.y);
    for (const std::wstring& name : names) commandLine += L" \"" + unixFolder_ + L"/" + name + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      ADD_FAILURE() << "xdnd_drop did not start (error " << GetLastError() << ")";
      return -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine cannot wait for a Unix program's end; the helper writes its figure.
    std::string said;
    if (!waitUntil([&] { return (said = readFile(status)).ends_with('\n'); })) {
      ADD_FAILURE() << "the drop did not end";
      return -1;
    }
    return std::stoi(said);
  }

  static POINT centreOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The window's bare background, left of the Import button (at 96 DPI).
  POINT background() {
    POINT at{10, 300};
    ClientToScreen(program().window(), &at);
    return at;
  }

  const std::wstring text_ = L"从外面打开的文本\r\n第二行";
  const std::wstring otherText_ = L"第二个文件";
  std::wstring unixFolder_;
  std::optional<ScratchFolder> files_;
};

TEST_F(OpenedFromOutsideTest, AFileNamedOnTheCommandLineIsImportedOnceTheWindowShows) {
  ASSERT_EQ(GetACP(), 936u) << "this test runs under LANG=zh_CN.UTF-8";
  const std::wstring password = L"密码 2";
  ASSERT_TRUE(writeFile(path(L"强加密 文件.txt"), encryptedFile(text_, password)));
  ASSERT_TRUE(writeFile(path(L"另一个 密码.txt"), seal(gbk(text_), gbk(password))));
  struct Row {
    const char* what;
    std::wstring arguments;
    std::wstring shows;
    std::wstring says;
  };
  const Row rows[] = {
      {"a sealed file", quoted(L"密封 文件.txt"), text_, L""},
      {"a file sealed with a password, none typed", quoted(L"另一个 密码.txt"), L"",
       widen(messages::kKeyDoesNotFit)},
      {"an encrypted file, no password typed yet", quoted(L"强加密 文件.txt"), L"",
       widen(messages::kStrongFileNeedsPassword)},
      {"two files", quoted(L"密封 文件.txt") + L" " + quoted(L"第二个 文件.txt"), L"",
       widen(messages::kOneFileAtATime)},
      {"an unknown option", L"--verbose " + quoted(L"密封 文件.txt"), L"",
       widen(messages::kUnknownOption) + L"--verbose"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    start(row.arguments);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(sameText(programSays(), row.says));
    EXPECT_TRUE(sameText(programSays(), L"")) << "one message, nothing after it";
    EXPECT_TRUE(sameText(content(), row.shows));
    EXPECT_TRUE(program().running());
  }

  // The file named at start is the one Import offers next: with the password
  // typed, OK on the offered name opens it.
  start(quoted(L"强加密 文件.txt"));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(sameText(programSays(), widen(messages::kStrongFileNeedsPassword)));
  setText(control(Role::PasswordBox), password);
  const HWND dialog = openFileDialog(Role::ImportButton);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(sameText(textOf(GetDlgItem(dialog, kFileNameBox)), L"强加密 文件.txt"));
  choose(dialog);
  EXPECT_TRUE(sameText(programSays(), L""));
  EXPECT_TRUE(sameText(content(), text_));
}

TEST_F(OpenedFromOutsideTest, FilesDroppedOnTheWindowOrTheContentBoxAreImportedOneAtATime) {
  ASSERT_EQ(GetACP(), 936u) << "this test runs under LANG=zh_CN.UTF-8";
  const std::wstring before = L"拖放前的内容";
  struct Row {
    const char* what;
    POINT at;
    std::vector<std::wstring> files;
    std::wstring shows;
    std::wstring says;
  };
  const POINT box = centreOf(control(Role::ContentBox));
  const Row rows[] = {
      {"one file on the content box", box, {L"密封 文件.txt"}, text_, L""},
      {"one file on the window", background(), {L"第二个 文件.txt"}, otherText_, L""},
      {"two files on the content box", box, {L"密封 文件.txt", L"第二个 文件.txt"}, before,
       widen(messages::kOneFileAtATime)},
      {"two files on the window", background(), {L"第二个 文件.txt", L"密封 文件.txt"}, before,
       widen(messages::kOneFileAtATime)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    setText(control(Role::ContentBox), before);
    ASSERT_EQ(drop(row.at, row.files), 0) << "the window refused the drop";
    // The drop reaches the window as a posted message, after this one.
    program().sync();
    EXPECT_TRUE(sameText(programSays(), row.says));
    EXPECT_TRUE(sameText(content(), row.shows));
  }

  // While a message of the program is open, the window takes no drop.
  setText(control(Role::ContentBox), before);
  ASSERT_EQ(drop(box, {L"密封 文件.txt", L"第二个 文件.txt"}), 0);
  program().sync();
  const HWND message = program().settledMessageBox();
  ASSERT_TRUE(message) << "no message about the two files";
  const int meanwhile = drop(background(), {L"密封 文件.txt"});
  EXPECT_TRUE(meanwhile == 0 || meanwhile == 1) << "xdnd_drop said " << meanwhile;
  program().sync();
  dismiss(message);
  EXPECT_TRUE(sameText(programSays(), L""));
  EXPECT_TRUE(sameText(content(), before)) << "the file dropped meanwhile was imported";
}

// While the key of an encrypted file is derived the window takes no input,
// and no drop either: the file dropped meanwhile is not imported afterwards.
TEST_F(OpenedFromOutsideTest, ADropWhileTheKeyIsDerivedIsNotTaken) {
  const std::wstring password = L"密码";
  // The default work factor: about a second to derive.
  const txtseal::age::Encrypted slow = txtseal::age::encrypt(view(narrow(text_)), view(narrow(password)));
  ASSERT_EQ(slow.status, txtseal::age::Status::Ok);
  ASSERT_TRUE(writeFile(path(L"强加密 文件.txt"), std::string(slow.file.begin(), slow.file.end())));
  setText(control(Role::PasswordBox), password);

  const POINT box = centreOf(control(Role::ContentBox));
  ASSERT_EQ(drop(box, {L"强加密 文件.txt"}), 0);
  ASSERT_TRUE(waitUntil([&] { return program().busy(); }, 5s)) << "the window was never busy";
  const int meanwhile = drop(box, {L"第二个 文件.txt"});
  EXPECT_TRUE(meanwhile == 0 || meanwhile == 1) << "xdnd_drop said " << meanwhile;
  EXPECT_TRUE(program().busy()) << "the key was derived before the second drop ended; nothing was shown";
  EXPECT_TRUE(sameText(programSays(), L""));
  EXPECT_TRUE(sameText(content(), text_)) << "the file dropped meanwhile was imported";
}

}  // namespace txtseal::e2e
