// The window as the form describes it, the keyboard, closing, the credit
// link and what screen readers hear, on the real program.
#include "program_test.h"

namespace txtseal::e2e {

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

}  // namespace txtseal::e2e
