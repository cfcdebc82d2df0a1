// The real program, driven from outside on the Wine desktop: the window as the
// form describes it, the keyboard, Save and Import through the common file
// dialogs, the program's messages, closing, and the credit link.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "age/age.h"
#include "driver.h"
#include "form.h"
#include "messages.h"
#include "oracle.h"
#include "win32_toolkit.h"

using namespace txtseal::e2e;
using txtseal::ui::Kind;
using txtseal::ui::Role;
namespace form = txtseal::ui;
namespace messages = txtseal::ui::messages;

namespace {

std::wstring environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD n = GetEnvironmentVariableW(name, value, 32768);
  return n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
}

// Texts compared as UTF-8, so a failure shows both sides readably; of long
// texts only the sizes and where they first differ.
::testing::AssertionResult sameText(const std::wstring& actual, const std::wstring& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  constexpr std::size_t kShown = 300;
  if (actual.size() <= kShown && expected.size() <= kShown) {
    return ::testing::AssertionFailure() << "\n  expected: \"" << narrow(expected) << "\"\n  actual:   \""
                                         << narrow(actual) << "\"";
  }
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const auto around = [&](const std::wstring& s) { return narrow(s.substr(at, 40)); };
  return ::testing::AssertionFailure() << "\n  " << expected.size() << " units expected, " << actual.size()
                                       << " shown; first difference at " << at << "\n  expected there: \""
                                       << around(expected) << "\"\n  shown there:    \"" << around(actual) << "\"";
}

std::string describeWindow(HWND window) {
  if (!window) return "(none)";
  return narrow(classOf(window)) + " \"" + narrow(textOf(window)) + "\"";
}

// A sealed file's bytes are ASCII; anything else is shown as an escape.
std::string printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      out += escape;
    }
  }
  return out;
}

std::string gbk(const std::wstring& text) { return ansiBytes(text, 936).value_or("(not in GBK)"); }

txtseal::ByteView view(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A file of the encrypted format as the core writes it, with a small work
// factor: the text and the passphrase as UTF-8.
std::string encryptedFile(const std::wstring& text, const std::wstring& passphrase) {
  const txtseal::age::Encrypted e = txtseal::age::encrypt(view(narrow(text)), view(narrow(passphrase)), 10);
  EXPECT_EQ(e.status, txtseal::age::Status::Ok);
  return {e.file.begin(), e.file.end()};
}

// The text of an encrypted file as the core reads it; nothing when it does not open.
std::optional<std::wstring> decryptedText(const std::string& file, const std::wstring& passphrase) {
  const txtseal::age::Decrypted d = txtseal::age::decrypt(view(file), view(narrow(passphrase)));
  if (d.status != txtseal::age::Status::Ok) return std::nullopt;
  return widen(std::string(d.plain.begin(), d.plain.end()));
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    executable_ = windowsPath(environment(L"TXTSEAL_EXE"));
    ASSERT_FALSE(executable_.empty() || executable_ == L"Z:") << "TXTSEAL_EXE names no program";
    start();
  }

  // A fresh instance of the program, with these arguments after its name;
  // the one before (if any) is ended.
  void start(const std::wstring& arguments = {}) {
    program_.reset();
    program_ = std::make_unique<Program>(executable_, arguments);
    ASSERT_TRUE(program_->started()) << program_->failure();
  }

  Program& program() { return *program_; }
  HWND control(Role role) { return program_->control(role); }
  std::wstring content() { return textOf(control(Role::ContentBox)); }

  // Clicks Import or Save and waits for the file dialog it opens; null (and a
  // failure) when something else came.
  HWND openFileDialog(Role button) {
    program().click(button);
    const HWND dialog = program().waitForDialogOwnedBy(program().window());
    if (!dialog || !isFileDialog(dialog)) {
      ADD_FAILURE() << "expected the file dialog, got " << describeWindow(dialog) << " saying \""
                    << narrow(dialog ? messageText(dialog) : L"") << "\"";
      return nullptr;
    }
    return dialog;
  }

  // Closes a message box with `button` and waits until it is gone.
  static void dismiss(HWND box, int button = IDOK) {
    answer(box, button);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(box); })) << "the message box stayed";
  }

  // What the program says once a command has run: the text of its message
  // box, which is then answered with OK; empty when it said nothing.
  std::wstring programSays() {
    // An encrypted file's key takes a while; the window answers meanwhile.
    EXPECT_TRUE(program().waitWhileBusy()) << "the program stayed busy";
    const HWND box = program().settledMessageBox();
    if (!box) return {};
    std::wstring said = messageText(box);
    dismiss(box);
    program().sync();
    return said;
  }

  // Types the path into the dialog's file name box and presses OK; answers a
  // question the dialog asks (replace an existing file?) with `answerToQuestion`.
  // Without a path, OK takes the name the dialog offers.
  void choose(HWND dialog, const std::optional<std::wstring>& path = std::nullopt, int answerToQuestion = IDYES) {
    if (path) setText(GetDlgItem(dialog, kFileNameBox), *path);
    answer(dialog, IDOK);
    std::vector<HWND> answered;
    const bool closed = waitUntil([&] {
      if (!IsWindow(dialog)) return true;
      for (HWND question : program().dialogsOwnedBy(dialog)) {
        if (!IsWindowVisible(question) || std::find(answered.begin(), answered.end(), question) != answered.end()) {
          continue;
        }
        questions_.push_back(messageText(question));
        answer(question, answerToQuestion);
        answered.push_back(question);
      }
      return false;
    });
    EXPECT_TRUE(closed) << "the file dialog stayed open for " << narrow(path.value_or(L"the offered name"));
  }

  void cancel(HWND dialog) {
    answer(dialog, IDCANCEL);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(dialog); })) << "the file dialog stayed open";
  }

  // Save or Import through the dialog; what the program said afterwards.
  std::wstring runWithFile(Role button, const std::wstring& path, int answerToQuestion = IDYES) {
    const HWND dialog = openFileDialog(button);
    if (!dialog) return L"(no file dialog)";
    choose(dialog, path, answerToQuestion);
    return programSays();
  }

  // Save with this entry of the dialog's type list chosen: 0 the sealed
  // format, 1 the encrypted one.
  std::wstring saveAs(const std::wstring& path, int fileType) {
    const HWND dialog = openFileDialog(Role::SaveButton);
    if (!dialog) return L"(no file dialog)";
    selectFileType(dialog, fileType);
    EXPECT_TRUE(waitUntil([&] { return fileTypeOf(dialog) == fileType; })) << "the type list shows another entry";
    choose(dialog, path);
    return programSays();
  }

  // The entry of the type list that the save dialog shows when it opens; the
  // dialog is then cancelled.
  int offeredFileType() {
    const HWND dialog = openFileDialog(Role::SaveButton);
    if (!dialog) return -1;
    const int offered = fileTypeOf(dialog);
    cancel(dialog);
    program().sync();
    return offered;
  }

  std::wstring executable_;
  ScratchFolder folder_;  // declared before the program, so it outlives it
  std::unique_ptr<Program> program_;
  std::vector<std::wstring> questions_;  // asked by file dialogs, in order
};

// The sealed format as the test computes it; checked against the published
// vector so that the program is never compared with a wrong expectation.
TEST(Oracle, ReproducesThePublishedVector) {
  EXPECT_EQ(md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(checkCode(kPublishedDefaultKey), "30E959E48");
  EXPECT_EQ(seal("abc", kPublishedDefaultKey), "D3D0D130E959E48");
  EXPECT_EQ(gbk(L"密码"), "\xC3\xDC\xC2\xEB");
}

TEST_F(ProgramTest, WindowAndControlsAreAsTheFormDescribes) {
  // The figures below hold on the 1024x768 Wine desktop at 96 DPI.
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96);

  const HWND window = program().window();
  RECT frame{};
  GetWindowRect(window, &frame);
  const form::Point origin = form::centredOrigin(1024, 768);
  EXPECT_EQ(origin.x, 300);
  EXPECT_EQ(origin.y, 209);
  EXPECT_EQ(frame.left, 300);
  EXPECT_EQ(frame.top, 209);
  EXPECT_EQ(frame.right - frame.left, 423);
  EXPECT_EQ(frame.bottom - frame.top, 349);
  // The client area that the other toolkits give the form.
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, form::kClientWidth);
  EXPECT_EQ(client.bottom, form::kClientHeight);
  EXPECT_TRUE(sameText(textOf(window), widen(form::kWindowTitle)));

  // A fixed, non-resizable frame with a title, a system menu and a minimize box.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);

  for (const form::ControlForm& c : form::kControls) {
    SCOPED_TRACE(std::string(c.name));
    const HWND h = control(c.role);
    const auto s = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    const RECT place = clientPlace(h);
    EXPECT_EQ(place.left, c.place.left);
    EXPECT_EQ(place.top, c.place.top);
    EXPECT_EQ(place.right - place.left, c.place.width);
    EXPECT_EQ(place.bottom - place.top, c.place.height);
    EXPECT_TRUE(sameText(textOf(h), widen(c.text)));
    EXPECT_TRUE(IsWindowVisible(h));

    const std::wstring cls = classOf(h);
    switch (c.kind) {
      case Kind::MultiLineEdit:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Edit"), 0) << narrow(cls);
        // Wraps at the right edge, without scroll bars.
        EXPECT_TRUE(s & ES_MULTILINE);
        EXPECT_FALSE(s & ES_AUTOHSCROLL);
        EXPECT_FALSE(s & WS_HSCROLL);
        EXPECT_FALSE(s & WS_VSCROLL);
        break;
      case Kind::SingleLineEdit:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Edit"), 0) << narrow(cls);
        // The password is shown as typed.
        EXPECT_FALSE(s & ES_MULTILINE);
        EXPECT_FALSE(s & ES_PASSWORD);
        break;
      case Kind::PushButton:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Button"), 0) << narrow(cls);
        EXPECT_EQ(s & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON)) << "no default button";
        break;
      case Kind::Label:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Static"), 0) << narrow(cls);
        break;
      case Kind::TransparentLabel:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Static"), 0) << narrow(cls);
        EXPECT_TRUE(s & SS_NOTIFY) << "the credit link sees the mouse";
        break;
    }
  }
}

// Run on a 144 DPI screen: every figure of the form is its 96-DPI figure
// times 144 / 96, and the window is centred with its scaled size.
using ScaledProgramTest = ProgramTest;

TEST_F(ScaledProgramTest, FormFiguresScaleWithTheScreensDpi) {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 144);

  RECT frame{};
  GetWindowRect(program().window(), &frame);
  const int width = form::scaleForDpi(form::kWindowWidth, dpi);
  const int height = form::scaleForDpi(form::kWindowHeight, dpi);
  EXPECT_EQ(frame.right - frame.left, width);
  EXPECT_EQ(frame.bottom - frame.top, height);
  const form::Point origin = form::centredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                                 width, height);
  EXPECT_EQ(frame.left, origin.x);
  EXPECT_EQ(frame.top, origin.y);

  for (const form::ControlForm& c : form::kControls) {
    SCOPED_TRACE(std::string(c.name));
    const RECT place = clientPlace(control(c.role));
    EXPECT_EQ(place.left, form::scaleForDpi(c.place.left, dpi));
    EXPECT_EQ(place.top, form::scaleForDpi(c.place.top, dpi));
    EXPECT_EQ(place.right - place.left, form::scaleForDpi(c.place.width, dpi));
    EXPECT_EQ(place.bottom - place.top, form::scaleForDpi(c.place.height, dpi));
  }
}

TEST_F(ProgramTest, KeyboardMovesAlongTheTabOrderAndEscapeCloses) {
  EXPECT_TRUE(waitUntil([&] { return program().focus() == control(Role::ContentBox); }))
      << "focus at start: " << describeWindow(program().focus());
  ASSERT_TRUE(program().bringToFront()) << "foreground: " << describeWindow(GetForegroundWindow());
  const std::wstring text = L"制表符不进入文本";
  setText(control(Role::ContentBox), text);

  struct Step {
    bool shift;
    Role expected;
  };
  const Step steps[] = {
      {false, Role::ImportButton}, {false, Role::SaveButton}, {false, Role::PasswordBox}, {false, Role::ContentBox},
      {true, Role::PasswordBox},   {true, Role::SaveButton},  {true, Role::ImportButton}, {true, Role::ContentBox},
  };
  for (const Step& step : steps) {
    const std::string name(form::control(step.expected).name);
    pressKey(VK_TAB, step.shift);
    EXPECT_TRUE(waitUntil([&] { return program().focus() == control(step.expected); }))
        << (step.shift ? "Shift+Tab" : "Tab") << " should reach " << name << ", focus is on "
        << describeWindow(program().focus());
  }
  EXPECT_TRUE(sameText(content(), text)) << "Tab is never typed into the content box";

  // Shift+Esc does nothing: the Tab pressed after it still finds the window.
  pressKey(VK_ESCAPE, true);
  pressKey(VK_TAB);
  EXPECT_TRUE(waitUntil([&] { return program().focus() == control(Role::ImportButton); }))
      << "after Shift+Esc and Tab, focus is on " << describeWindow(program().focus());
  EXPECT_TRUE(program().running());
  pressKey(VK_TAB, true);
  ASSERT_TRUE(waitUntil([&] { return program().focus() == control(Role::ContentBox); }));

  pressKey(VK_ESCAPE);
  EXPECT_TRUE(program().waitForExit()) << "Esc in the content box closes the window and ends the program";
}

TEST_F(ProgramTest, EnterBreaksLinesOnlyInTheContentBoxAndSpaceClicks) {
  ASSERT_TRUE(waitUntil([&] { return program().focus() == control(Role::ContentBox); }));
  ASSERT_TRUE(program().bringToFront());
  typeText(L"a");
  pressKey(VK_RETURN);
  typeText(L"b");
  waitUntil([&] { return content().size() >= 4; }, 5s);
  EXPECT_TRUE(sameText(content(), L"a\r\nb")) << "Enter in the content box is a line break, CR LF";

  // No button is the default button: Enter on the Import button or in the
  // password box does nothing; nor does F1 anywhere.
  pressKey(VK_TAB);
  ASSERT_TRUE(waitUntil([&] { return program().focus() == control(Role::ImportButton); }));
  pressKey(VK_RETURN);
  pressKey(VK_F1);
  pressKey(VK_TAB);
  pressKey(VK_TAB);
  ASSERT_TRUE(waitUntil([&] { return program().focus() == control(Role::PasswordBox); }));
  typeText(L"k");
  pressKey(VK_RETURN);
  pressKey(VK_F1);
  program().sync();
  EXPECT_EQ(program().waitForDialogOwnedBy(program().window(), 1s), nullptr) << "Enter or F1 opened a window";
  EXPECT_TRUE(sameText(textOf(control(Role::PasswordBox)), L"k"));
  EXPECT_TRUE(sameText(content(), L"a\r\nb"));

  // Space clicks the focused button: Import opens its dialog.
  pressKey(VK_TAB);
  pressKey(VK_TAB);
  ASSERT_TRUE(waitUntil([&] { return program().focus() == control(Role::ImportButton); }));
  pressKey(VK_SPACE);
  const HWND dialog = program().waitForDialogOwnedBy(program().window());
  ASSERT_NE(dialog, nullptr) << "Space on the focused Import button opened no dialog";
  EXPECT_TRUE(isFileDialog(dialog));
  cancel(dialog);
  EXPECT_TRUE(sameText(content(), L"a\r\nb"));
}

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
  struct Row {
    const char* what;
    std::string fileBytes;
    std::wstring password;
    std::string_view says;
  };
  const Row rows[] = {
      {"sealed with a password, imported with none", seal(plain, gbk(L"正确密码")), L"", messages::kKeyDoesNotFit},
      {"sealed with the default key, imported with a password", seal(plain, kPublishedDefaultKey), L"x",
       messages::kKeyDoesNotFit},
      {"password differing in case", seal(plain, "Key"), L"key", messages::kKeyDoesNotFit},
      // No password makes these sealed texts.
      {"a text that was never sealed", "just some plain text\r\n", L"", messages::kNeitherFormat},
      {"an empty file", "", L"", messages::kNeitherFormat},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::wstring file = folder_.path(L"foreign-" + std::to_wstring(++n) + L".txt");
    ASSERT_TRUE(writeFile(file, row.fileBytes));
    const std::wstring kept = L"原有内容 " + std::to_wstring(n);
    setText(control(Role::ContentBox), kept);
    setText(control(Role::PasswordBox), row.password);
    EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), widen(row.says)));
    EXPECT_TRUE(sameText(content(), kept));
  }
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

TEST_F(ProgramTest, ClosingAsksOnlyAboutTypedUnsavedText) {
  struct Row {
    const char* what;
    std::wstring typed;  // typed into the content box
    bool erase;          // then erased with Backspace
    std::wstring set;    // put there by WM_SETTEXT, as Import does
    bool asks;
  };
  const Row rows[] = {
      {"typed text", L"刚输入的", false, L"", true},
      {"typed, then erased", L"x", true, L"", false},
      {"text that was not typed", L"", false, L"导入的文本", false},
      {"nothing", L"", false, L"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    start();
    if (HasFatalFailure()) return;
    const HWND window = program().window();
    ASSERT_TRUE(program().bringToFront());
    if (!row.set.empty()) setText(control(Role::ContentBox), row.set);
    if (!row.typed.empty()) {
      typeText(row.typed);
      ASSERT_TRUE(waitUntil([&] { return content() == row.typed; })) << "typed: " << narrow(content());
    }
    if (row.erase) {
      pressKey(VK_BACK);
      ASSERT_TRUE(waitUntil([&] { return content().empty(); }));
    }
    const std::wstring before = content();

    // As the title bar's close button does.
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      const std::vector<HWND> boxes = program().dialogsOwnedBy(window);
      box = boxes.empty() ? nullptr : boxes.front();
      return box || !program().running();
    }));
    if (!row.asks) {
      EXPECT_FALSE(box) << "asked: " << narrow(box ? messageText(box) : L"");
      EXPECT_TRUE(program().waitForExit());
      continue;
    }
    ASSERT_TRUE(box) << "closed without asking";
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(box) != FALSE; }));
    EXPECT_TRUE(sameText(messageText(box), widen(messages::kConfirmClose)));
    dismiss(box, IDNO);
    program().sync();
    EXPECT_TRUE(IsWindow(window) && program().running()) << "No keeps the window";
    EXPECT_TRUE(sameText(content(), before));

    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    box = program().waitForDialogOwnedBy(window);
    ASSERT_TRUE(box);
    dismiss(box, IDYES);
    EXPECT_TRUE(program().waitForExit()) << "Yes closes";
  }
}

TEST_F(ProgramTest, CreditLinkOpensTheAddressOncePerPress) {
  const std::wstring log = windowsPath(environment(L"TXTSEAL_XDG_OPEN_LOG"));
  ASSERT_FALSE(log.empty() || log == L"Z:") << "TXTSEAL_XDG_OPEN_LOG names no file";
  DeleteFileW(log.c_str());
  const auto opened = [&] {
    std::vector<std::string> lines;
    const std::string text = readFile(log);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  };
  const auto browsersDone = [] { return waitUntil([] { return countProcesses(L"winebrowser.exe") == 0; }); };

  RECT link{};
  GetWindowRect(control(Role::CreditLink), &link);
  const POINT centre{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  // Beyond the double-click distance, still on the link.
  const POINT aside{centre.x + 20, centre.y};

  // The first press on a window that is not yet active may only activate it;
  // a press on the bare window background does that and nothing else.
  ASSERT_TRUE(program().bringToFront());
  POINT background{10, 300};
  ClientToScreen(program().window(), &background);
  mouseAt(background, {Mouse::LeftDown, Mouse::LeftUp});
  program().sync();

  struct Row {
    const char* what;
    std::vector<Mouse> events;
    std::size_t opens;
  };
  const Row rows[] = {
      {"press and release", {Mouse::LeftDown, Mouse::LeftUp}, 1},
      {"double click", {Mouse::LeftDown, Mouse::LeftUp, Mouse::LeftDown, Mouse::LeftUp}, 1},
      {"right click", {Mouse::RightDown, Mouse::RightUp}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t before = opened().size();
    mouseAt(centre, row.events);
    // A single press aside follows, so the count is known to be complete once
    // its own address has arrived.
    mouseAt(aside, {Mouse::LeftDown, Mouse::LeftUp});
    const std::size_t expected = before + row.opens + 1;
    EXPECT_TRUE(waitUntil([&] { return opened().size() >= expected; }))
        << "opened " << opened().size() - before << " times";
    EXPECT_TRUE(browsersDone());
    EXPECT_EQ(opened().size(), expected);
  }

  // The address opens on the press, before the button is released.
  const std::size_t before = opened().size();
  mouseAt(centre, {Mouse::LeftDown});
  EXPECT_TRUE(waitUntil([&] { return opened().size() == before + 1; })) << "nothing opened while the button is down";
  mouseAt(centre, {Mouse::LeftUp});
  EXPECT_TRUE(browsersDone());

  const std::vector<std::string> all = opened();
  for (const std::string& line : all) EXPECT_EQ(line, form::kCreditAddress);
  EXPECT_TRUE(program().running());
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

  struct Row {
    const char* what;
    std::string file;
    std::wstring password;
    std::string_view message;
  };
  const Row rows[] = {
      {"another passphrase", good, L"别的密码", messages::kKeyDoesNotFit},
      {"no passphrase", good, L"", messages::kStrongFileNeedsPassword},
      {"a character of the encrypted text changed", changed, password_, messages::kStrongFileDamaged},
      {"cut short", cut, password_, messages::kStrongFileDamaged},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::wstring file = folder_.path(L"refused-" + std::to_wstring(++n) + L".txt");
    ASSERT_TRUE(writeFile(file, row.file));
    const std::wstring kept = L"原有内容 " + std::to_wstring(n);
    setText(control(Role::ContentBox), kept);
    setText(control(Role::PasswordBox), row.password);
    EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), widen(row.message)));
    EXPECT_TRUE(sameText(content(), kept));
  }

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

// What a screen reader hears of each control, asked as it asks: through the
// window's accessible objects (MSAA), from this process.
TEST_F(ProgramTest, ScreenReadersHearEachControlsNameAndRole) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  struct Row {
    Role role;
    std::wstring name;
    long accRole;
  };
  const Row rows[] = {
      {Role::ContentBox, L"文本内容", ROLE_SYSTEM_TEXT},
      {Role::PasswordCaption, L"自定义加密密码", ROLE_SYSTEM_STATICTEXT},
      {Role::PasswordBox, L"自定义加密密码", ROLE_SYSTEM_TEXT},
      {Role::ImportButton, L"导入", ROLE_SYSTEM_PUSHBUTTON},
      {Role::SaveButton, L"保存", ROLE_SYSTEM_PUSHBUTTON},
      {Role::CreditLink, L"Tovrel原创", ROLE_SYSTEM_LINK},
  };
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  IAccessible* link = nullptr;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(form::control(row.role).name));
    IAccessible* object = nullptr;
    ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(control(row.role), static_cast<DWORD>(OBJID_CLIENT),
                                                     __uuidof(IAccessible), reinterpret_cast<void**>(&object))));
    BSTR name = nullptr;
    EXPECT_EQ(object->get_accName(self, &name), S_OK);
    EXPECT_TRUE(sameText(name ? std::wstring(name, SysStringLen(name)) : L"(none)", row.name));
    SysFreeString(name);
    VARIANT role{};
    EXPECT_EQ(object->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    EXPECT_EQ(role.lVal, row.accRole);
    if (row.role == Role::CreditLink) {
      link = object;
    } else {
      object->Release();
    }
  }

  // The link's default action opens the address, as a press does.
  ASSERT_TRUE(link);
  const std::wstring log = windowsPath(environment(L"TXTSEAL_XDG_OPEN_LOG"));
  DeleteFileW(log.c_str());
  BSTR action = nullptr;
  EXPECT_EQ(link->get_accDefaultAction(self, &action), S_OK);
  EXPECT_TRUE(sameText(action ? std::wstring(action, SysStringLen(action)) : L"(none)", L"跳转"));
  SysFreeString(action);
  EXPECT_EQ(link->accDoDefaultAction(self), S_OK);
  const std::string opened = std::string(form::kCreditAddress) + "\n";
  EXPECT_TRUE(waitUntil([&] { return readFile(log) == opened; })) << "opened: " << readFile(log);
  EXPECT_TRUE(waitUntil([] { return countProcesses(L"winebrowser.exe") == 0; }));
  link->Release();
  CoUninitialize();
}
}  // namespace

// The Windows half of the interoperability test (tests/interop/run.sh): the
// Linux program has saved the sample into from-linux.txt; this program
// imports it, and saves the sample into from-windows.txt for the Linux
// program to import. Both files are compared with the sealed format.
class InteropTest : public ProgramTest {
 protected:
  void SetUp() override {
    folder_ = windowsPath(environment(L"TXTSEAL_INTEROP_DIR"));
    if (folder_.empty()) GTEST_SKIP() << "run by tests/interop/run.sh";
    // The sample is UTF-8 with LF line breaks; the edit box breaks with CR LF.
    const std::string utf8 = readFile(windowsPath(environment(L"TXTSEAL_INTEROP_SAMPLE")));
    ASSERT_FALSE(utf8.empty()) << "no sample";
    for (const wchar_t c : widen(utf8)) {
      if (c == L'\n') sample_ += L'\r';
      sample_ += c;
    }
    ProgramTest::SetUp();
  }

  std::wstring folder_;
  std::wstring sample_;
};

TEST_F(InteropTest, ImportsTheFileSavedOnLinux) {
  const std::wstring file = folder_ + L"\\from-linux.txt";
  EXPECT_EQ(printable(readFile(file)), printable(seal(gbk(sample_), gbk(L"互通密码"))));
  setText(control(Role::PasswordBox), L"互通密码");
  EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), L""));
  EXPECT_TRUE(sameText(content(), sample_));
}

TEST_F(InteropTest, SavesAFileForLinux) {
  const std::wstring file = folder_ + L"\\from-windows.txt";
  setText(control(Role::ContentBox), sample_);
  EXPECT_TRUE(sameText(runWithFile(Role::SaveButton, file), L""));
  EXPECT_EQ(printable(readFile(file)), printable(seal(gbk(sample_), std::string(kPublishedDefaultKey))));
}

// The Windows half of the encrypted format's interoperability test
// (tests/interop/run.sh): the age command has encrypted each case's text
// into an armored and a binary file, which this program imports; it saves
// the text it then shows as the encrypted type, for the age command to
// decrypt. (The text is not set anew from here: Wine ends a program that is
// sent a WM_SETTEXT of more than about a million characters.)
class StrongInteropTest : public ProgramTest {
 protected:
  void SetUp() override {
    const std::wstring folder = environment(L"TXTSEAL_INTEROP_AGE_DIR");
    if (folder.empty()) GTEST_SKIP() << "run by tests/interop/run.sh";
    ageFolder_ = windowsPath(folder);
    std::wstring names = environment(L"TXTSEAL_INTEROP_AGE_CASES") + L" ";
    for (std::size_t at = 0, end; (end = names.find(L' ', at)) != std::wstring::npos; at = end + 1) {
      if (end > at) cases_.push_back(names.substr(at, end - at));
    }
    ASSERT_FALSE(cases_.empty()) << "no cases";
    ProgramTest::SetUp();
  }

  [[nodiscard]] std::wstring path(const std::wstring& name) const { return ageFolder_ + L"\\" + name; }

  std::wstring ageFolder_;
  std::vector<std::wstring> cases_;
  // As run.sh gives it to the age command.
  const std::wstring passphrase_ = L"互通密码 age";
};

TEST_F(StrongInteropTest, ImportsAgesFilesAndSavesFilesForAge) {
  for (const std::wstring& name : cases_) {
    SCOPED_TRACE(narrow(name));
    // Each case's text is UTF-8 with CR LF line breaks, as the box holds them.
    const std::wstring text = widen(readFile(path(name + L".plain")));
    setText(control(Role::PasswordBox), passphrase_);
    for (const wchar_t* kind : {L"-armored.txt", L"-binary.txt"}) {
      SCOPED_TRACE(narrow(kind));
      setText(control(Role::ContentBox), L"导入前的内容");
      EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, path(name + kind)), L""));
      ASSERT_TRUE(sameText(content(), text));
    }
    EXPECT_TRUE(sameText(saveAs(path(name + L"-from-windows.txt"), 1), L""));
  }
}
