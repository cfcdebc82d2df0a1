// The real program, driven from outside on the Wine desktop: what the tests
// of each behaviour share, a fresh program for each test, and the helpers
// that run a command through its file dialog and read what the program says.
#pragma once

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

namespace txtseal::e2e {

using ui::Kind;
using ui::Role;
namespace form = txtseal::ui;
namespace messages = txtseal::ui::messages;

inline std::wstring environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD n = GetEnvironmentVariableW(name, value, 32768);
  return n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
}

// Texts compared as UTF-8, so a failure shows both sides readably; of long
// texts only the sizes and where they first differ.
inline ::testing::AssertionResult sameText(const std::wstring& actual, const std::wstring& expected) {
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

inline std::string describeWindow(HWND window) {
  if (!window) return "(none)";
  return narrow(classOf(window)) + " \"" + narrow(textOf(window)) + "\"";
}

// A sealed file's bytes are ASCII; anything else is shown as an escape.
inline std::string printable(const std::string& bytes) {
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

inline std::string gbk(const std::wstring& text) { return ansiBytes(text, 936).value_or("(not in GBK)"); }

inline txtseal::ByteView view(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A file of the encrypted format as the core writes it, with a small work
// factor: the text and the passphrase as UTF-8.
inline std::string encryptedFile(const std::wstring& text, const std::wstring& passphrase) {
  const txtseal::age::Encrypted e = txtseal::age::encrypt(view(narrow(text)), view(narrow(passphrase)), 10);
  EXPECT_EQ(e.status, txtseal::age::Status::Ok);
  return {e.file.begin(), e.file.end()};
}

// The text of an encrypted file as the core reads it; nothing when it does not open.
inline std::optional<std::wstring> decryptedText(const std::string& file, const std::wstring& passphrase) {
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

  // A file Import refuses with the password typed, and what it says.
  struct RefusedImport {
    const char* what;
    std::string file;
    std::wstring password;
    std::string_view message;
  };

  // Imports each file: refused with its message, the content box kept as it
  // was and the file left alone.
  void expectImportsRefused(const std::vector<RefusedImport>& rows) {
    int n = 0;
    for (const RefusedImport& row : rows) {
      SCOPED_TRACE(row.what);
      const std::wstring file = folder_.path(L"refused-" + std::to_wstring(++n) + L".txt");
      ASSERT_TRUE(writeFile(file, row.file));
      const std::wstring kept = L"原有内容 " + std::to_wstring(n);
      setText(control(Role::ContentBox), kept);
      setText(control(Role::PasswordBox), row.password);
      EXPECT_TRUE(sameText(runWithFile(Role::ImportButton, file), widen(row.message)));
      EXPECT_TRUE(sameText(content(), kept));
      EXPECT_EQ(readFile(file), row.file);
    }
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

}  // namespace txtseal::e2e
