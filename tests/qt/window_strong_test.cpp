// The encrypted format: Save and Import, refusals, and the window while the
// key is derived on a worker thread.
#include "window_test.h"

namespace txtseal::qttest {

class StrongTest final : public WindowTest {
  Q_OBJECT

 private slots:
  void strongSaveWritesAnArmoredFileThatImportsAgain() {
    typeIntoContent(strongSample());
    passwordBox().setText(kPassword);
    const QString file = path(QStringLiteral("强加密.txt"));
    FileDialogSeen saveDialog;
    QElapsedTimer clock;
    clock.start();
    click(Role::SaveButton, {chooseFile(file, 1, &saveDialog)});
    const qint64 saveMs = clock.elapsed();
    QCOMPARE(saveDialog.selectedNameFilter, kSealedType);  // what a fresh window offers
    QCOMPARE(contentBox().toPlainText(), QString());

    const QByteArray written = fileBytes(file);
    QVERIFY2(written.startsWith("-----BEGIN AGE ENCRYPTED FILE-----\n"), written.left(40).constData());
    QCOMPARE(age::inspect(viewOf(written)).workFactor, age::kDefaultWorkFactor);
    QCOMPARE(decrypted(written, kPassword), std::optional<QByteArray>(strongSampleBytes()));

    contentBox().setPlainText(QStringLiteral("导入前的内容"));
    clock.restart();
    click(Role::ImportButton, {chooseFile(file)});
    const qint64 importMs = clock.elapsed();
    QCOMPARE(contentUtf8(), strongSampleBytes());
    QCOMPARE(contentBox().toPlainText(), strongSample());
    QVERIFY(!contentBox().document()->isModified());
    qInfo("[ figures ] a strong Save of %lld bytes took %lld ms, its Import %lld ms (work factor %d), dialogs included",
          static_cast<long long>(strongSampleBytes().size()), static_cast<long long>(saveMs),
          static_cast<long long>(importMs), age::kDefaultWorkFactor);
  }

  // Import tells the format by the file's content, whichever entry is
  // selected; Save then offers the type of the file imported.
  void importTellsTheFormatByContentAndSaveOffersItNext() {
    struct Row {
      const char* what;
      QByteArray file;
      int typeChosen;  // in the open dialog
      QByteArray shows;
      QString offered;
    };
    const Row rows[] = {
        {"encrypted", encrypted(strongSampleBytes(), kPassword), 0, strongSampleBytes(), kStrongType},
        {"sealed", sealed(kSampleBytes, kPasswordCheckCode), 1, kSample.toUtf8().replace("\n", "\r\n"), kSealedType},
        {"encrypted, an empty text", encrypted(QByteArray(), kPassword), 1, QByteArray(), kStrongType},
        // Not UTF-8, as another tool may have written it: shown all the same.
        {"encrypted, a text in code page 936", encrypted(kSampleBytes, kPassword), 0,
         kSample.toUtf8().replace("\n", "\r\n"), kStrongType},
    };
    int n = 0;
    for (const Row& r : rows) {
      const QString file = path(QStringLiteral("import-%1.txt").arg(++n));
      QVERIFY(writeBytes(file, r.file));
      contentBox().setPlainText(QStringLiteral("导入前的内容"));
      passwordBox().setText(kPassword);
      click(Role::ImportButton, {chooseFile(file, r.typeChosen)});
      QVERIFY2(contentUtf8() == r.shows, r.what);
      QVERIFY2(!contentBox().document()->isModified(), r.what);
      QVERIFY2(typeSaveOffers() == r.offered, r.what);
    }
  }

  void strongRefusalsSaySoAndLoseNothing() {
    // Long enough that the armor's last line lies in the encrypted text.
    const QByteArray good = encrypted(strongSampleBytes().repeated(3), kPassword);
    QByteArray changed = good;
    const qsizetype lastLine = changed.lastIndexOf('\n', changed.lastIndexOf("-----END") - 2) + 1;
    changed[lastLine] = changed[lastLine] == 'A' ? 'B' : 'A';
    QVERIFY(age::isDamaged(age::decrypt(viewOf(changed), viewOf(kPassword.toUtf8())).status));
    const QByteArray cut = good.left(good.lastIndexOf("-----END"));

    struct ImportRow {
      const char* what;
      QByteArray file;
      QString password;
      std::string_view message;
    };
    const ImportRow imports[] = {
        {"another passphrase", good, QStringLiteral("别的密码"), messages::kKeyDoesNotFit},
        {"no passphrase", good, QString(), messages::kStrongFileNeedsPassword},
        {"a character of the encrypted text changed", changed, kPassword, messages::kStrongFileDamaged},
        {"cut short", cut, kPassword, messages::kStrongFileDamaged},
        // Neither UTF-8 nor code page 936: a byte that starts no character.
        {"a text that cannot be shown", encrypted("ab\xFF", kPassword), kPassword, messages::kStrongTextNotShowable},
    };
    int n = 0;
    for (const ImportRow& r : imports) {
      const QString file = path(QStringLiteral("refused-%1.txt").arg(++n));
      QVERIFY(writeBytes(file, r.file));
      const QString kept = QStringLiteral("原有内容 %1\n第二行").arg(n);
      contentBox().setPlainText(kept);
      passwordBox().setText(r.password);
      QString message;
      click(Role::ImportButton, {chooseFile(file), answerMessage(QMessageBox::Ok, &message)});
      QVERIFY2(message == fromUtf8(r.message), r.what);
      QVERIFY2(contentBox().toPlainText() == kept, r.what);
    }
    // The type offered stays that of the last file that opened.
    QCOMPARE(typeSaveOffers(), kSealedType);

    struct SaveRow {
      const char* what;
      QString text;
      QString password;
      QString message;
    };
    const SaveRow saves[] = {
        // The built-in key protects nothing, so the encrypted type wants a password.
        {"no password", strongSample(), QString(), fromUtf8(messages::kStrongNeedsPassword)},
        {"half a surrogate pair", QStringLiteral("前") + QChar(0xD83D) + QStringLiteral("后"), kPassword,
         fromUtf8(messages::kTextNotUnicode)},
    };
    for (const SaveRow& r : saves) {
      const QString file = path(QStringLiteral("not-saved.txt"));
      contentBox().setPlainText(r.text);
      passwordBox().setText(r.password);
      QString message;
      click(Role::SaveButton, {chooseFile(file, 1), answerMessage(QMessageBox::Ok, &message)});
      QVERIFY2(message == r.message, qPrintable(QString::fromUtf8(r.what) + ": " + message));
      QVERIFY2(contentBox().toPlainText() == r.text, r.what);
      QVERIFY2(!QFile::exists(file), r.what);
    }
  }

  // The key takes about a second to derive, on a thread of its own.
  // Meanwhile the window paints and its timers run, it takes no input, and it
  // holds a request to close until the command is done; then the usual close
  // path runs, after the file is written whole.
  void theWindowAnswersWhileTheKeyIsDerivedAndClosesAfterwards() {
    struct Row {
      const char* what;
      bool saveFails;  // into a read-only file
    };
    const Row rows[] = {{"the save completes", false}, {"the save fails", true}};
    int n = 0;
    for (const Row& r : rows) {
      window_ = std::make_unique<qt::MainWindow>();
      window_->showCentred();
      QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
      const QString file = path(QStringLiteral("busy-%1.txt").arg(++n));
      if (r.saveFails) {
        QVERIFY(writeBytes(file, "old"));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
      }
      // Typed, so that closing asks about it while it is not saved.
      const QString typed = QStringLiteral("密钥派生时输入的文本 Typed");
      typeIntoContent(typed);
      passwordBox().setText(kPassword);

      // What the file held when the window went away.
      std::optional<QByteArray> fileWhenHidden;
      EventWatcher hidden([&](QObject*, QEvent* event) {
        if (event->type() == QEvent::Hide) fileWhenHidden = fileBytes(file);
      });
      window_->installEventFilter(&hidden);
      int paints = 0;
      EventWatcher painted([&](QObject*, QEvent* event) { paints += event->type() == QEvent::Paint; });
      contentBox().viewport()->installEventFilter(&painted);

      // A timer of the window's thread, which runs while the work does.
      int ticksWhileBusy = 0;
      int paintsAtFirstTick = 0;
      int paintsWhileBusy = 0;
      qint64 longestGapMs = 0;
      bool closedWhileBusy = false;
      bool askedToClose = false;
      QElapsedTimer sinceTick;
      QTimer ticks;
      ticks.setInterval(10);
      QObject::connect(&ticks, &QTimer::timeout, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        const bool busy = cursor && cursor->shape() == Qt::WaitCursor;
        if (!busy) {
          sinceTick.invalidate();
          return;
        }
        if (sinceTick.isValid()) longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.start();
        if (ticksWhileBusy++ == 0) paintsAtFirstTick = paints;
        paintsWhileBusy = paints - paintsAtFirstTick;
        contentBox().viewport()->update();
        closedWhileBusy |= !window_->isVisible();
        // A question to close, asked now, is refused so that the test goes on.
        if (auto* asked = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          closedWhileBusy = true;
          asked->reject();
        }
        if (askedToClose) return;
        askedToClose = true;
        // Typing, a click and requests to close, from the window manager and
        // by Esc: none of them acts now. Outside the timer, which is not run
        // again while it runs, so that it sees a dialog they may open.
        QTimer::singleShot(0, window_.get(), [&] {
          typeText(contentBox(), QStringLiteral("x字"));
          QTest::mouseClick(&button(Role::ImportButton), Qt::LeftButton);
          QCloseEvent close;
          QCoreApplication::sendEvent(window_->windowHandle(), &close);
          QTest::keyClick(&contentBox(), Qt::Key_Escape);
          closedWhileBusy |= !window_->isVisible();
        });
      });
      ticks.start();

      QString said;
      QString question;
      std::deque<ModalScript::Step> steps{chooseFile(file, 1)};
      if (r.saveFails) {
        steps.push_back(answerMessage(QMessageBox::Yes));  // replace it
        steps.push_back(answerMessage(QMessageBox::Ok, &said));
        steps.push_back(answerMessage(QMessageBox::No, &question));  // the held close asks; the text stays
      }
      {
        ModalScript script(std::move(steps));
        QTest::mouseClick(&button(Role::SaveButton), Qt::LeftButton);
        QTRY_VERIFY2(script.done(), r.what);
        if (!r.saveFails) QTRY_VERIFY2(!window_->isVisible(), "the held close did not close the window");
        QTest::qWait(100);
      }
      ticks.stop();
      window_->removeEventFilter(&hidden);

      QVERIFY2(ticksWhileBusy >= 2, r.what);
      QVERIFY2(paintsWhileBusy >= 1, r.what);
      QVERIFY2(!closedWhileBusy, r.what);
      QVERIFY2(QGuiApplication::overrideCursor() == nullptr, r.what);
      qInfo("[ figures ] %s: %d timer ticks of 10 ms while busy, the longest gap %lld ms", r.what, ticksWhileBusy,
            static_cast<long long>(longestGapMs));
      if (!r.saveFails) {
        QVERIFY(fileWhenHidden.has_value());
        QCOMPARE(decrypted(*fileWhenHidden, kPassword), std::optional<QByteArray>(typed.toUtf8()));
        continue;
      }
      // The save's failure is told first; then the held close asks about the
      // text, which is kept as it was typed.
      QVERIFY2(said.startsWith(fromUtf8(messages::kCannotSave)), qPrintable(said));
      QCOMPARE(question, fromUtf8(messages::kConfirmClose));
      QVERIFY(window_->isVisible());
      QCOMPARE(contentBox().toPlainText(), typed);
      QCOMPARE(fileBytes(file), QByteArray("old"));
      // And it takes input again.
      typeIntoContent(QStringLiteral("!"));
      QCOMPARE(contentBox().toPlainText(), typed + "!");
    }
  }

  // Work that fails on its thread fails on the window's, which then is no
  // longer busy.
  void busyWorkRunsOnItsOwnThreadAndItsFailureComesBack() {
    qt::QtToolkit toolkit(*window_, contentBox(), passwordBox());
    std::thread::id ranOn;
    toolkit.runBusy([&] { ranOn = std::this_thread::get_id(); });
    QVERIFY(ranOn != std::thread::id());
    QVERIFY(ranOn != std::this_thread::get_id());
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, toolkit.runBusy([] { throw std::bad_alloc(); }));
    QVERIFY(!toolkit.busy());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    typeIntoContent(QStringLiteral("仍可输入"));
    QCOMPARE(contentBox().toPlainText(), QStringLiteral("仍可输入"));
  }
};

}  // namespace txtseal::qttest

QTEST_MAIN(txtseal::qttest::StrongTest)
#include "window_strong_test.moc"
