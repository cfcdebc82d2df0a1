// The Windows half of the interoperability tests, run by tests/interop/run.sh
// with the Linux program as the peer.
#include "program_test.h"

namespace txtseal::e2e {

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

}  // namespace txtseal::e2e
