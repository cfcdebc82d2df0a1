// Save and Import of the sealed format through Qt's file dialog: the dialog,
// the files, and every refusal, with the box kept.
#include "window_test.h"

namespace txtseal::qttest {

class FilesTest final : public WindowTest {
  Q_OBJECT

 private slots:
  // Where the program's folder takes no files (an installed program), the
  // dialogs open in the desktop's documents folder, or the home folder.
  void theDocumentsFolderIsTheDesktopsOrTheHome() {
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(folder_->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("config")));
    QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("我的文档")));
    QVERIFY(writeBytes(path(QStringLiteral("config/user-dirs.dirs")),
                       QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/我的文档\"\n")));
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    const std::string documents = toolkit.documentsDirectory();
    QVERIFY(QDir(folder_->path()).rmdir(QStringLiteral("我的文档")));
    const std::string homeFolder = toolkit.documentsDirectory();
    qputenv("HOME", home);
    if (config.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", config);
    }
    QCOMPARE(QString::fromStdString(documents), path(QStringLiteral("我的文档")));
    QCOMPARE(QString::fromStdString(homeFolder), folder_->path());
  }

  void saveThenImportRestoresChineseTextWithLineBreaks() {
    typeIntoContent(kSample);
    passwordBox().setText(kPassword);
    const QString file = path(QStringLiteral("笔记.txt"));
    FileDialogSeen saveDialog;
    click(Role::SaveButton, {chooseFile(file, &saveDialog)});

    QVERIFY(saveDialog.save);
    QCOMPARE(saveDialog.directory, QCoreApplication::applicationDirPath());
    QCOMPARE(saveDialog.nameFilters, (QStringList{kSealedType + " (*.txt)", kStrongType + " (*.txt)"}));
    // A fresh window offers the sealed type, shown by its description alone.
    QCOMPARE(saveDialog.selectedNameFilter, kSealedType);
    QCOMPARE(saveDialog.defaultSuffix, QStringLiteral("txt"));
    QVERIFY(saveDialog.confirmsOverwrite);
    QVERIFY2(!saveDialog.desktopsOwn, "Qt's own dialog, which asks after adding the suffix");
    QCOMPARE(saveDialog.fileName, QString());
    QCOMPARE(fileBytes(file), sealed(kSampleBytes, kPasswordCheckCode));
    QCOMPARE(contentBox().toPlainText(), QString());

    // The next dialog offers the file just saved.
    FileDialogSeen importDialog;
    click(Role::ImportButton, {chooseFile(file, &importDialog)});
    QVERIFY(!importDialog.save);
    QCOMPARE(importDialog.directory, folder_->path());
    QCOMPARE(importDialog.fileName, QStringLiteral("笔记.txt"));
    QCOMPARE(contentBox().toPlainText(), kSample);
    QVERIFY(!contentBox().document()->isModified());
  }

  void theSuffixIsAddedAndAnExistingFileIsReplacedOnlyWhenConfirmed() {
    typeIntoContent(QStringLiteral("abc"));
    const QString file = path(QStringLiteral("note.txt"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    // Declining the overwrite question leaves the dialog open; cancel it.
    click(Role::SaveButton, {chooseFile(path(QStringLiteral("note"))), answerMessage(QMessageBox::No),
                             cancelFileDialog()});
    QCOMPARE(fileBytes(file), QByteArray());
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("abc"));

    saveAs(path(QStringLiteral("note")));
    // "abc" with the default key: the published vector.
    QCOMPARE(fileBytes(file), QByteArray("D3D0D130E959E48"));
  }

  void importOpensTheNameTypedAndAddsTheSuffixOnlyWhereThatAlone() {
    // Each file holds its own name, sealed with the default key.
    const QByteArray defaultCheckCode("30E959E48");  // from "abc"'s published vector
    for (const char* name : {"noext", "note.txt", "both", "both.txt"}) {
      QFile out(path(QString::fromUtf8(name)));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(sealed(name, defaultCheckCode));
    }
    struct Row {
      const char* typed;
      const char* opened;  // nullptr: the dialog refuses the name
    };
    const Row rows[] = {
        {"noext", "noext"},        // no dot, and no noext.txt
        {"note", "note.txt"},      // no file "note": the suffix makes the name
        {"both", "both"},          // the name as typed comes first
        {"both.txt", "both.txt"},
        {"missing", nullptr},
    };
    for (const Row& r : rows) {
      contentBox().setPlainText(QStringLiteral("before"));
      // A refused name leaves the dialog open with Qt's message over it.
      QString refusal;
      {
        ModalScript script({chooseFile(path(QString::fromUtf8(r.typed))), answerMessage(QMessageBox::Ok, &refusal),
                            cancelFileDialog()});
        QTest::mouseClick(&button(Role::ImportButton), Qt::LeftButton);
      }
      if (r.opened) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(contentBox().toPlainText(), QString::fromUtf8(r.opened));
        QCOMPARE(window_->commands().fileDialog().fileName, path(QString::fromUtf8(r.opened)).toStdString());
      } else {
        // Named as typed, not with a suffix the user never wrote.
        QCOMPARE(refusal.section(u'\n', 0, 0), QString::fromUtf8(r.typed));
        QCOMPARE(contentBox().toPlainText(), QStringLiteral("before"));
      }
    }
  }

  void aWrongKeyOrACancelKeepsTheBox() {
    const QString file = path(QStringLiteral("a.txt"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(sealed(kSampleBytes, kPasswordCheckCode));
    out.close();

    typeIntoContent(QStringLiteral("留着"));
    passwordBox().setText(QStringLiteral("错误"));
    QString message;
    click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kKeyDoesNotFit));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));

    click(Role::ImportButton, {cancelFileDialog()});
    click(Role::SaveButton, {cancelFileDialog()});
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
  }

  // A draft is replaced only when the user says so; a note that was never
  // sealed is told apart from a wrong password.
  void importAsksBeforeReplacingTypedTextAndTellsAPlainNote() {
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, sealed(kSampleBytes, kPasswordCheckCode)));
    const QString note = path(QStringLiteral("note.txt"));
    QVERIFY(writeBytes(note, QByteArray("an ordinary note\r\n")));
    typeIntoContent(QStringLiteral("草稿"));
    passwordBox().setText(kPassword);
    QString question;
    click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::No, &question)});
    QCOMPARE(question, fromUtf8(messages::kConfirmReplace));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("草稿"));
    QVERIFY(contentBox().document()->isModified());

    QString message;
    click(Role::ImportButton, {chooseFile(note), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kNeitherFormat));

    click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::Yes)});
    QCOMPARE(contentBox().toPlainText(), kSample);
    QVERIFY(!contentBox().document()->isModified());
  }

  // A window whose box takes 40 characters, as the program's takes its own
  // limit: counted in characters, a CR LF as two, not in the file's bytes.
  void aTextLongerThanTheBoxTakesIsRefusedAndAPasteCutToFit() {
    window_ = std::make_unique<qt::MainWindow>(40);
    window_->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QByteArray zi("\xD7\xD6");  // 字 in GBK
    const QByteArray defaultCheckCode("30E959E48");  // from "abc"'s published vector
    const QString over = path(QStringLiteral("over.txt"));
    const QString fits = path(QStringLiteral("fits.txt"));
    QVERIFY(writeBytes(over, sealed(zi.repeated(39) + "\r\n", defaultCheckCode)));
    QVERIFY(writeBytes(fits, sealed(zi.repeated(38) + "\r\n", defaultCheckCode)));

    typeIntoContent(QStringLiteral("留着"));
    QString message;
    click(Role::ImportButton, {chooseFile(over), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, QStringLiteral("文本长度：41 个字符，超出了本窗口能显示的上限（40 个字符），未导入。"
                                     "这样的文件请用命令行程序 txtseal-cli 处理。"));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("留着"));
    QVERIFY(contentBox().document()->isModified());

    // 78 bytes, 40 characters; the typed text may go.
    click(Role::ImportButton, {chooseFile(fits), answerMessage(QMessageBox::Yes)});
    const QString full = QString(38, u'字') + u'\n';
    QCOMPARE(contentBox().toPlainText(), full);

    // A full box takes no paste; two characters selected make room for two.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    contentBox().setFocus();
    contentBox().moveCursor(QTextCursor::End);
    QTest::keySequence(&contentBox(), QKeySequence::Paste);
    QCOMPARE(contentBox().toPlainText(), full);
    contentBox().moveCursor(QTextCursor::Start);
    contentBox().moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
    contentBox().moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
    QTest::keySequence(&contentBox(), QKeySequence::Paste);
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("ab") + full.mid(2));
  }

  void failuresAreToldAndLoseNothing() {
    // A file marked read-only is kept, by root too.
    const QString locked = path(QStringLiteral("locked.txt"));
    QFile out(locked);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("old");
    out.close();
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    typeIntoContent(QStringLiteral("新的"));
    QString message;
    click(Role::SaveButton, {chooseFile(locked), answerMessage(QMessageBox::Yes),
                             answerMessage(QMessageBox::Ok, &message)});
    QVERIFY2(message.startsWith(fromUtf8(messages::kCannotSave) + locked + "\n"), qPrintable(message));
    QVERIFY2(message.endsWith("\n" + fromUtf8(messages::kNotSaved)), qPrintable(message));
    QCOMPARE(fileBytes(locked), QByteArray("old"));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("新的"));

    // A file of 2 GiB (sparse, so it takes no room) is refused whole.
    const QString huge = path(QStringLiteral("huge.txt"));
    QFile big(huge);
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(kFileSizeLimit));
    big.close();
    click(Role::ImportButton, {chooseFile(huge), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kCannotRead) + huge + "\n" + fromUtf8(messages::kFileTooLarge));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("新的"));
  }

  // The sealed type's refusals come once the file is chosen, since the type
  // is chosen there; the text's refusal names the type that takes it.
  void textThatCodePage936CannotHoldIsRefusedOnceTheFileIsChosen() {
    const QString file = path(QStringLiteral("earlier.txt"));
    typeIntoContent(QStringLiteral("abc"));
    click(Role::SaveButton, {chooseFile(file)});
    const QByteArray before = fileBytes(file);
    QCOMPARE(before, QByteArray("D3D0D130E959E48"));

    struct Row {
      const char* what;
      Role button;
      QString text;
      QString password;
      QString message;
    };
    const Row rows[] = {
        {"text on Save", Role::SaveButton, QStringLiteral("笑😀"), QString(),
         fromUtf8(messages::kTextNotRepresentable) + "\n" + fromUtf8(messages::kStrongKeepsAnyCharacter)},
        {"password on Save", Role::SaveButton, QStringLiteral("abc"), QStringLiteral("😀"),
         fromUtf8(messages::kPasswordNotRepresentable)},
        {"password on Import", Role::ImportButton, QStringLiteral("abc"), QStringLiteral("😀"),
         fromUtf8(messages::kPasswordNotRepresentable)},
    };
    for (const Row& r : rows) {
      contentBox().setPlainText(r.text);
      passwordBox().setText(r.password);
      QString message;
      const bool save = r.button == Role::SaveButton;
      click(r.button, save ? std::deque<ModalScript::Step>{chooseFile(file), answerMessage(QMessageBox::Yes),
                                                           answerMessage(QMessageBox::Ok, &message)}
                           : std::deque<ModalScript::Step>{chooseFile(file), answerMessage(QMessageBox::Ok, &message)});
      QVERIFY2(message == r.message, r.what);
      QVERIFY2(contentBox().toPlainText() == r.text, r.what);
      QVERIFY2(fileBytes(file) == before, r.what);
    }
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList{QStringLiteral("earlier.txt")});

    // The encrypted type takes any character, in the text and in the password.
    contentBox().setPlainText(QStringLiteral("笑😀"));
    passwordBox().setText(QStringLiteral("😀 密码"));
    const QString strong = path(QStringLiteral("strong.txt"));
    click(Role::SaveButton, {chooseFile(strong, 1)});
    QCOMPARE(decrypted(fileBytes(strong), QStringLiteral("😀 密码")), std::optional<QByteArray>("笑😀"));
  }

  // A Save over a file on a disk that is really full: the system's reason is
  // told, and neither the text nor the old file is lost.
  void aSaveOntoAFullDiskIsToldAndLosesNothing() {
    const SmallFileSystem disk;
    if (!disk.mounted()) QSKIP(disk.reason().c_str());
    const QString file = disk.path(QStringLiteral("note.txt"));
    const QByteArray old = sealed(kSampleBytes, kPasswordCheckCode);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(old), old.size());
    out.close();
    QVERIFY(disk.fill());

    typeIntoContent(QStringLiteral("新的文本"));
    QString message;
    click(Role::SaveButton,
          {chooseFile(file), answerMessage(QMessageBox::Yes), answerMessage(QMessageBox::Ok, &message)});
    QCOMPARE(message, fromUtf8(messages::kCannotSave) + file + "\n" + QString::fromLocal8Bit(std::strerror(ENOSPC)) +
                          "\n" + fromUtf8(messages::kNotSaved));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("新的文本"));
    QCOMPARE(fileBytes(file), old);
    QCOMPARE(disk.entries(), (QStringList{QStringLiteral("filler"), QStringLiteral("note.txt")}));
  }
};

}  // namespace txtseal::qttest

QTEST_MAIN(txtseal::qttest::FilesTest)
#include "window_files_test.moc"
