// Files from outside the window, imported as after Import's dialog: named on
// the command line and dropped on the window.
#include "window_test.h"

namespace txtseal::qttest {

class OutsideTest final : public WindowTest {
  Q_OBJECT

  // Files from outside the window, imported as after Import's dialog: named
  // on the command line (the desktop's "Open with") and dropped on the
  // window. Drops come as the platform hands them to the window: to its
  // native window at a point, which Qt passes to the widget under it.
 private:
  // What became of a drag.
  struct Dragged {
    bool entered = false;  // accepted on entering
    bool taken = false;    // the drop accepted
    Qt::DropAction action = Qt::IgnoreAction;
  };
  Dragged dragAndDrop(QPoint at, const QMimeData& data,
                      Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    QWindow& window = *window_->windowHandle();
    Dragged seen;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    seen.entered = enter.isAccepted();
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    seen.taken = drop.isAccepted();
    seen.action = drop.dropAction();
    // The import comes after the drop's end, as a queued call.
    QCoreApplication::processEvents();
    return seen;
  }
  static std::unique_ptr<QMimeData> filesData(const QStringList& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    // As file managers offer it too: the paths as text, which the boxes
    // would otherwise insert.
    data->setText(files.join(u'\n'));
    return data;
  }
  QPoint centreOf(Role role) { return window_->control(role)->geometry().center(); }
  // Bare window left of the Import button.
  static QPoint background() { return {10, 300}; }

  // A new window started as the program starts it, with these arguments;
  // the dialogs it opens meanwhile are answered by the steps.
  void startWith(std::vector<std::string> arguments, std::deque<ModalScript::Step> steps) {
    ModalScript script(std::move(steps));
    window_ = std::make_unique<qt::MainWindow>();
    window_->showStartedWith(std::move(arguments));
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCoreApplication::processEvents();
    QVERIFY2(script.done(), "a message the test expected was not shown");
  }

  // The files the drop and start tests use: the sample sealed with the
  // password and with the default key, and encrypted.
  struct OutsideFiles {
    QString sealedWithPassword, sealedWithDefaultKey, strong;
  };
  OutsideFiles writeOutsideFiles() {
    OutsideFiles f{path(QStringLiteral("密封 文件.txt")), path(QStringLiteral("默认 密钥.txt")),
                   path(QStringLiteral("强加密 文件.txt"))};
    writeBytes(f.sealedWithPassword, sealed(kSampleBytes, kPasswordCheckCode));
    writeBytes(f.sealedWithDefaultKey, sealed(kSampleBytes, "30E959E48"));  // from "abc"'s published vector
    writeBytes(f.strong, encrypted(strongSampleBytes(), kPassword));
    return f;
  }


 private slots:
  void filesDroppedAnywhereOnTheWindowAreImportedOneAtATime() {
    const OutsideFiles f = writeOutsideFiles();
    const QString before = QStringLiteral("拖放前的内容");
    struct Row {
      const char* what;
      QPoint at;
      QStringList files;
      QString password;
      QString shows;
      std::string_view says;  // empty: no message
    };
    const Row rows[] = {
        {"a sealed file on the content box", centreOf(Role::ContentBox), {f.sealedWithPassword}, kPassword, kSample,
         {}},
        {"an encrypted file on the window, its password typed", background(), {f.strong}, kPassword, strongSample(),
         {}},
        {"a sealed file on the password box", centreOf(Role::PasswordBox), {f.sealedWithDefaultKey}, QString(),
         kSample, {}},
        {"a sealed file on a button", centreOf(Role::SaveButton), {f.sealedWithDefaultKey}, QString(), kSample, {}},
        {"a key that does not fit", centreOf(Role::ContentBox), {f.sealedWithPassword}, QStringLiteral("错误"),
         before, messages::kKeyDoesNotFit},
        {"two files on the content box", centreOf(Role::ContentBox), {f.sealedWithDefaultKey, f.strong}, kPassword,
         before, messages::kOneFileAtATime},
        {"two files on the window", background(), {f.strong, f.sealedWithDefaultKey}, kPassword, before,
         messages::kOneFileAtATime},
    };
    for (const Row& r : rows) {
      contentBox().setPlainText(before);
      passwordBox().setText(r.password);
      QString said;
      ModalScript script(r.says.empty() ? std::deque<ModalScript::Step>{}
                                        : std::deque<ModalScript::Step>{answerMessage(QMessageBox::Ok, &said)});
      const std::unique_ptr<QMimeData> data = filesData(r.files);
      const Dragged dragged = dragAndDrop(r.at, *data);
      QVERIFY2(dragged.entered && dragged.taken, r.what);
      // A copy: the program a file comes from never removes it.
      QVERIFY2(dragged.action == Qt::CopyAction, r.what);
      QVERIFY2(script.done(), r.what);
      QVERIFY2(said == fromUtf8(r.says), r.what);
      QVERIFY2(contentBox().toPlainText() == r.shows, r.what);
      for (const QString& file : r.files) QVERIFY2(QFile::exists(file), r.what);
    }
    // The file last dropped alone, imported or not, is the one Import offers next.
    FileDialogSeen seen;
    click(Role::ImportButton, {cancelFileDialog(&seen)});
    QCOMPARE(seen.fileName, QFileInfo(f.sealedWithPassword).fileName());
  }

  // Text dragged into an edit box goes on being text, and a drag that is
  // not of local files, or that only a move would take, is not the window's.
  void draggedTextStaysTextAndOnlyLocalFilesAreTaken() {
    const OutsideFiles f = writeOutsideFiles();
    QMimeData text;
    text.setText(QStringLiteral("拖入的文字"));
    contentBox().clear();
    Dragged dragged = dragAndDrop(centreOf(Role::ContentBox), text, Qt::CopyAction);
    QVERIFY(dragged.taken);
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("拖入的文字"));
    passwordBox().clear();
    QVERIFY(dragAndDrop(centreOf(Role::PasswordBox), text, Qt::CopyAction).taken);
    QCOMPARE(passwordBox().text(), QStringLiteral("拖入的文字"));
    QVERIFY(!dragAndDrop(background(), text, Qt::CopyAction).entered);

    // A link from a browser: its address is text for the boxes, nothing for
    // the window.
    QMimeData link;
    link.setUrls({QUrl(fromUtf8(kCreditAddress))});
    link.setText(fromUtf8(kCreditAddress));
    contentBox().clear();
    QVERIFY(dragAndDrop(centreOf(Role::ContentBox), link, Qt::CopyAction).taken);
    QCOMPARE(contentBox().toPlainText(), fromUtf8(kCreditAddress));
    dragged = dragAndDrop(background(), link, Qt::CopyAction);
    QVERIFY(!dragged.entered && !dragged.taken);

    // Offered as a move only, which would let the file manager remove the
    // file: not taken, and not inserted as its path either. A link is.
    const std::unique_ptr<QMimeData> file = filesData({f.sealedWithDefaultKey});
    contentBox().setPlainText(QStringLiteral("留着"));
    passwordBox().clear();
    for (const QPoint at : {centreOf(Role::ContentBox), background()}) {
      dragged = dragAndDrop(at, *file, Qt::MoveAction);
      QVERIFY(!dragged.entered && !dragged.taken);
    }
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));
    dragged = dragAndDrop(centreOf(Role::ContentBox), *file, Qt::LinkAction | Qt::MoveAction);
    QVERIFY(dragged.taken);
    QCOMPARE(dragged.action, Qt::LinkAction);
    QCOMPARE(contentBox().toPlainText(), kSample);
  }

  // While a message is open or a key is derived, the window takes no drop:
  // a file dropped meanwhile is never imported afterwards.
  void aDropWhileAMessageIsOpenOrTheKeyIsDerivedIsNotTaken() {
    const OutsideFiles f = writeOutsideFiles();
    const std::unique_ptr<QMimeData> one = filesData({f.sealedWithDefaultKey});
    const std::unique_ptr<QMimeData> two = filesData({f.sealedWithDefaultKey, f.strong});
    const QString before = QStringLiteral("拖放前的内容");
    contentBox().setPlainText(before);
    std::optional<Dragged> meanwhile;
    QString said;
    {
      ModalScript script({[&](QWidget& message) {
        meanwhile = dragAndDrop(background(), *one);
        answerMessage(QMessageBox::Ok, &said)(message);
      }});
      QVERIFY(dragAndDrop(centreOf(Role::ContentBox), *two).taken);
      QVERIFY(script.done());
    }
    QCOMPARE(said, fromUtf8(messages::kOneFileAtATime));
    QVERIFY(meanwhile.has_value());
    QVERIFY(!meanwhile->entered && !meanwhile->taken);
    QCoreApplication::processEvents();
    QCOMPARE(contentBox().toPlainText(), before);

    // The default work factor: about a second to derive the key.
    const age::Encrypted slow = age::encrypt(viewOf(strongSampleBytes()), viewOf(kPassword.toUtf8()));
    QVERIFY(writeBytes(f.strong, QByteArray(reinterpret_cast<const char*>(slow.file.data()),
                                            static_cast<qsizetype>(slow.file.size()))));
    passwordBox().setText(kPassword);
    const std::unique_ptr<QMimeData> strong = filesData({f.strong});
    meanwhile.reset();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      if (meanwhile || !cursor || cursor->shape() != Qt::WaitCursor) return;
      meanwhile = dragAndDrop(centreOf(Role::ContentBox), *one);
    });
    poll.start();
    QVERIFY(dragAndDrop(centreOf(Role::ContentBox), *strong).taken);
    poll.stop();
    QVERIFY2(meanwhile.has_value(), "the window was never seen busy");
    QVERIFY(!meanwhile->entered && !meanwhile->taken);
    QCoreApplication::processEvents();
    QCOMPARE(contentBox().toPlainText(), strongSample());
  }

  // The program started with arguments, through the start-up the program's
  // entry uses. Nothing can be typed before, so the password box is empty.
  void aFileNamedAtStartIsImportedOnceTheWindowShows() {
    const OutsideFiles f = writeOutsideFiles();
    struct Row {
      const char* what;
      std::vector<std::string> arguments;
      QString shows;
      std::string_view says;
      QString alsoSays;
    };
    const std::string sealedFile = f.sealedWithDefaultKey.toStdString();
    const Row rows[] = {
        {"nothing", {}, QString(), {}, {}},
        {"a sealed file", {sealedFile}, kSample, {}, {}},
        {"a file sealed with a password", {f.sealedWithPassword.toStdString()}, QString(), messages::kKeyDoesNotFit,
         {}},
        {"an encrypted file", {f.strong.toStdString()}, QString(), messages::kStrongFileNeedsPassword, {}},
        {"two files", {sealedFile, f.strong.toStdString()}, QString(), messages::kOneFileAtATime, {}},
        {"an unknown option", {"--verbose", sealedFile}, QString(), messages::kUnknownOption,
         QStringLiteral("--verbose")},
        {"a file that is not there", {path(QStringLiteral("无此文件.txt")).toStdString()}, QString(),
         messages::kCannotRead, path(QStringLiteral("无此文件.txt"))},
    };
    for (const Row& r : rows) {
      QString said;
      bool windowShown = false;
      std::deque<ModalScript::Step> steps;
      if (!r.says.empty()) {
        steps.push_back([&](QWidget& message) {
          windowShown = window_->isVisible();
          answerMessage(QMessageBox::Ok, &said)(message);
        });
      }
      startWith(r.arguments, std::move(steps));
      if (QTest::currentTestFailed()) return;
      QVERIFY2(said.startsWith(fromUtf8(r.says) + r.alsoSays), r.what);
      QVERIFY2(r.says.empty() || windowShown, r.what);
      QVERIFY2(contentBox().toPlainText() == r.shows, r.what);
      QVERIFY2(!contentBox().document()->isModified(), r.what);
      QVERIFY2(window_->isVisible(), r.what);
    }

    // The file named at start is the one Import offers next: with the
    // password typed, OK on the offered name opens it.
    startWith({f.strong.toStdString()}, {answerMessage(QMessageBox::Ok)});
    passwordBox().setText(kPassword);
    FileDialogSeen seen;
    click(Role::ImportButton, {chooseFile(QString(), &seen)});
    QCOMPARE(seen.fileName, QFileInfo(f.strong).fileName());
    QCOMPARE(contentBox().toPlainText(), strongSample());
  }

  // A file's name on Linux is bytes, UTF-8 or not; one that is not opens
  // from the command line and from a drop all the same.
  void aFileWhoseNameIsNotUtf8OpensFromTheCommandLineAndADrop() {
    // "第" in GBK, as a name made on a system of that code page.
    const std::string name = QFile::encodeName(folder_->path()).toStdString() + "/\xB5\xDA.txt";
    {
      std::ofstream out(name, std::ios::binary);
      out << sealed(kSampleBytes, "30E959E48").toStdString();
    }
    // A message would name the file with replacement characters.
    QString said;
    ModalScript answer({answerMessage(QMessageBox::Ok, &said), answerMessage(QMessageBox::Ok, &said)});
    startWith({name}, {});
    QCOMPARE(said, QString());
    QCOMPARE(contentBox().toPlainText(), kSample);

    contentBox().clear();
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(name).toPercentEncoding("/"))});
    const bool taken = dragAndDrop(centreOf(Role::ContentBox), data).taken;
    // By its bytes: QTemporaryDir would name it with replacement characters.
    std::remove(name.c_str());
    QVERIFY(taken);
    QCOMPARE(said, QString());
    QCOMPARE(contentBox().toPlainText(), kSample);
  }
};

}  // namespace txtseal::qttest

QTEST_MAIN(txtseal::qttest::OutsideTest)
#include "window_outside_test.moc"
