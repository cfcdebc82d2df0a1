// The window as the form describes it: its controls, the keyboard and the Tab
// order, closing, the credit link, and what screen readers hear.
#include "window_test.h"

namespace txtseal::qttest {

// Each slot runs on the window the WindowTest base sets up, reached through window_, contentBox(),
// passwordBox() and control(role); the checks compare that window against the kControls table and
// the messages constants.
class FormTest final : public WindowTest {
  Q_OBJECT

 private slots:
  // A failure names the control through QVERIFY2's message, so the broken entry in kControls can
  // be found by its form name.
  void windowAndControlsAreAsTheFormDescribes() {
    QCOMPARE(window_->windowTitle(), fromUtf8(kWindowTitle));
    QVERIFY2(!window_->windowIcon().availableSizes().isEmpty(), "the program's icon");
    // A fixed size, and no maximise box.
    QCOMPARE(window_->size(), QSize(kClientWidth, kClientHeight));
    // Equal minimum and maximum sizes are what keep the user from resizing the window, beyond the
    // size itself matching the client width and height.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    // Centred by the form's formula on the primary screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The expected origin is recomputed from whatever primary screen the test runs on, so this
    // check holds at any resolution.
    const Point origin = centredOrigin(screen.width(), screen.height());
    // frameGeometry includes the window frame, so the formula places the outer corner, not the
    // client area.
    QCOMPARE(window_->frameGeometry().topLeft(), QPoint(origin.x, origin.y));
    // Pinning the formula at 1024 by 768 catches a change to centredOrigin itself, which the check
    // above would follow along with and miss.
    QCOMPARE(centredOrigin(1024, 768).x, 300);
    QCOMPARE(centredOrigin(1024, 768).y, 209);

    for (const ControlForm& form : kControls) {
      QWidget* widget = window_->control(form.role);
      const QString what = fromUtf8(form.name);
      // The widget the window hands out per role must also be the child whose object name is the
      // form's name.
      QVERIFY2(widget == window_->findChild<QWidget*>(what), qPrintable(what));
      QCOMPARE(widget->geometry(), QRect(form.place.left, form.place.top, form.place.width, form.place.height));
      QVERIFY2(widget->isVisible(), qPrintable(what));
      QString text;
      // The text is taken according to the widget's type; a widget of any other type leaves it
      // empty, so its form text must be empty too.
      if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
      if (auto* push = qobject_cast<QPushButton*>(widget)) {
        text = push->text();
        // With no default or auto-default button, Enter pressed anywhere in the window never
        // clicks a button, which the Enter test relies on.
        QVERIFY2(!push->isDefault() && !push->autoDefault(), "no default button");
      }
      if (auto* line = qobject_cast<QLineEdit*>(widget)) text = line->text();
      if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) text = box->toPlainText();
      QCOMPARE(text, fromUtf8(form.text));
    }

    // The content box wraps at its right edge and has no scroll bars.
    QCOMPARE(contentBox().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(contentBox().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(contentBox().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(contentBox().palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(contentBox().palette().color(QPalette::Text), QColor(Qt::black));
    // The password shows as typed, with no length cut.
    QCOMPARE(passwordBox().echoMode(), QLineEdit::Normal);
    // The largest int is QLineEdit's own default, so this proves no limit was ever set on the
    // password.
    QCOMPARE(passwordBox().maxLength(), std::numeric_limits<int>::max());

    auto& link = *static_cast<QLabel*>(window_->control(Role::CreditLink));
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(link.font().pixelSize(), kCreditLinkCharHeight);
    QVERIFY(link.font().underline());
    QCOMPARE(link.font().weight(), QFont::Normal);
    QCOMPARE(link.font().family(), window_->font().family());
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY2(!link.autoFillBackground(), "the window shows through");
    QCOMPARE(link.textFormat(), Qt::PlainText);

    // A fresh window starts with the keyboard in the content box, which the Tab loop below starts
    // from.
    QCOMPARE(focused(), &contentBox());
  }

  void tabMovesAlongTheOrderAndWraps() {
    // Text already in the box lets the final comparison show that no Tab character was added by
    // the keys below.
    typeIntoContent(QStringLiteral("字"));
    // The credit link is absent from the order, matching its accessible state of not focusable
    // checked below.
    const Role forward[] = {Role::ImportButton, Role::SaveButton, Role::PasswordBox, Role::ContentBox};
    for (const Role role : forward) {
      QTest::keyClick(focused(), Qt::Key_Tab);
      QCOMPARE(focused(), window_->control(role));
    }
    const Role backward[] = {Role::PasswordBox, Role::SaveButton, Role::ImportButton, Role::ContentBox};
    for (const Role role : backward) {
      QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(focused(), window_->control(role));
    }
    // Neither Tab nor Ctrl+Tab is ever typed into the box.
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(focused(), &contentBox());
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("字"));
  }

  void escapeClosesAndShiftEscapeDoesNot() {
    // Only the bare Escape closes; with Shift held the window must stay shown.
    QTest::keyClick(&contentBox(), Qt::Key_Escape, Qt::ShiftModifier);
    QVERIFY(window_->isVisible());
    QTest::keyClick(&contentBox(), Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
  }

  void closingWithUnsavedTextAsksFirst() {
    typeIntoContent(QStringLiteral("未保存"));
    QString question;
    {
      // The script answers the close question when it appears; done() proves the question was
      // actually shown, and the block ends the script before the next one starts.
      ModalScript script({answerMessage(QMessageBox::No, &question)});
      QTest::keyClick(&contentBox(), Qt::Key_Escape);
      QVERIFY(script.done());
    }
    QCOMPARE(question, fromUtf8(messages::kConfirmClose));
    QVERIFY(window_->isVisible());
    {
      ModalScript script({answerMessage(QMessageBox::Yes)});
      // Closing by the window's own close() goes through the same question as Escape, and Yes lets
      // it close.
      window_->close();
      QVERIFY(script.done());
    }
    QVERIFY(!window_->isVisible());
  }

  void enterBreaksLinesOnlyInTheContentBox() {
    typeIntoContent(QStringLiteral("一\n二"));
    QTest::keyClick(&contentBox(), Qt::Key_Return, Qt::ShiftModifier);
    typeText(contentBox(), QStringLiteral("三"));
    // Typed breaks read as CR LF, Shift+Enter's too.
    QCOMPARE(window_->commands().fileDialog().fileName, std::string());
    // A separate toolkit over the same two boxes reads the text the way Save would encode it, line
    // breaks included.
    const std::optional<Text> text = qt::QtToolkit(*window_, contentBox(), passwordBox()).contentText();
    QVERIFY(text.has_value());
    // The expected bytes hold "\r\n" between the three lines, so the Shift+Enter break reads the
    // same as the one typed in the text.
    QCOMPARE(QByteArray(text->c_str()), QByteArray("\xD2\xBB\r\n\xB6\xFE\r\n\xC8\xFD"));

    // Enter on a button clicks nothing: no dialog opens. Space does.
    button(Role::ImportButton).setFocus();
    // The script is created only after Return and F1, so it answers just the dialog that Space
    // opens; seen.save being false shows it was Import's open dialog.
    QTest::keyClick(&button(Role::ImportButton), Qt::Key_Return);
    QTest::keyClick(&button(Role::ImportButton), Qt::Key_F1);
    FileDialogSeen seen;
    ModalScript script({cancelFileDialog(&seen)});
    QTest::keyClick(&button(Role::ImportButton), Qt::Key_Space);
    QVERIFY(script.done());
    QVERIFY(!seen.save);
  }

  void theCreditLinkOpensThePageOnEachLeftPress() {
    AddressRecorder recorder;
    // The desktop's own handler, where the product sends the address.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QWidget& link = *window_->control(Role::CreditLink);
    QWindow* window = window_->windowHandle();
    const QPoint at = link.geometry().center();

    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // The page opens on the press itself; the release that follows must not open it a second time.
    QCOMPARE(recorder.opened.size(), 1);  // on the press, before the release
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(recorder.opened.size(), 2);
    // A double click counts as a single open, taking the total from two to three.
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(recorder.opened.size(), 3);  // a double click opens it once
    // The right button never opens the page.
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    QCOMPARE(recorder.opened.size(), 3);
    // The handler is removed while the recorder it points to is still alive, before the checks.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Every recorded open, all three of them, went to the credit address.
    for (const QUrl& url : recorder.opened) QCOMPARE(url, QUrl(fromUtf8(kCreditAddress)));
  }

  // What a screen reader learns of each control, through Qt's accessibility
  // interfaces, which its bridge to the desktop's screen readers presents.
  void screenReadersHearEachControlsNameAndRole() {
    struct Row {
      Role role;
      QString name;
      QAccessible::Role accessibleRole;
    };
    // The caption and the password box share one name, so a reader announces the box by its
    // caption's words.
    const Row rows[] = {
        {Role::ContentBox, QStringLiteral("文本内容"), QAccessible::EditableText},
        {Role::PasswordCaption, QStringLiteral("自定义加密密码"), QAccessible::StaticText},
        {Role::PasswordBox, QStringLiteral("自定义加密密码"), QAccessible::EditableText},
        {Role::ImportButton, QStringLiteral("导入"), QAccessible::Button},
        {Role::SaveButton, QStringLiteral("保存"), QAccessible::Button},
        {Role::CreditLink, QStringLiteral("Tovrel原创"), QAccessible::Link},
    };
    // The window itself, named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window && window->isValid());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), fromUtf8(kWindowTitle));
    for (const Row& r : rows) {
      QAccessibleInterface* object = QAccessible::queryAccessibleInterface(window_->control(r.role));
      // The form's name, as UTF-8, labels each failure with the control it concerns.
      const QByteArray what = fromUtf8(control(r.role).name).toUtf8();
      QVERIFY2(object && object->isValid(), what.constData());
      QVERIFY2(object->text(QAccessible::Name) == r.name, what.constData());
      QVERIFY2(object->role() == r.accessibleRole, what.constData());
    }

    // The password box is labelled by its caption.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&passwordBox());
    QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(window_->control(Role::PasswordCaption));
    // Each relation pairs an interface with the kind of relation; exactly one label is expected,
    // and it must be the caption's interface.
    const auto labels = box->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.front().first, caption);

    // The link's press action opens the page, as a press of the mouse does.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(window_->control(Role::CreditLink));
    QVERIFY(link->state().linked);
    QVERIFY(!link->state().focusable);
    QAccessibleActionInterface* actions = link->actionInterface();
    QVERIFY(actions);
    // Press is the only action offered, and it is named by the program's own message rather than
    // Qt's default wording.
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    QCOMPARE(actions->localizedActionName(QAccessibleActionInterface::pressAction()),
             fromUtf8(messages::kLinkDefaultAction));
    AddressRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    // doAction opens the page at once, so the recorder holds the address as soon as it returns.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(fromUtf8(kCreditAddress))});
  }
};

}  // namespace txtseal::qttest

// QTEST_MAIN creates the application and runs every private slot in turn; the moc include supplies
// Q_OBJECT's code for a class defined in a source file.
QTEST_MAIN(txtseal::qttest::FormTest)
#include "window_form_test.moc"
